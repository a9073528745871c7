// Runs a program as a child process and collects what it printed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace stewdesk::testsupport {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::map<std::string, std::string> setEnv;  // added to (or replacing) the environment
  std::vector<std::string> unsetEnv;
  std::string stdinData;
  std::string workDir;
  int timeoutSeconds = 120;
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& opts = {});

}  // namespace stewdesk::testsupport
