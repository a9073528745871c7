// Test helper: runs the real binary with its own HOME and XDG_CONFIG_HOME
// and without any STEWDESK_* address or token variable of the caller.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/testsupport/process.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::cmd {

class CliEnv {
 public:
  std::string Home() const { return (dir_ / "home").string(); }
  std::string ConfigDir() const { return (dir_ / "config" / "stewdesk").string(); }
  std::string ProfilesPath() const { return ConfigDir() + "/profiles.json"; }
  std::string SessionPath(const std::string& env = "members") const {
    return ConfigDir() + (env == "members" ? "/session.json" : "/session-" + env + ".json");
  }

  // The environment a run gets: its own HOME and configuration folder,
  // none of the caller's STEWDESK_* addresses or tokens, plus extraEnv.
  testsupport::ProcessOptions Options(const std::map<std::string, std::string>& extraEnv = {},
                                      const std::string& workDir = "") const {
    testsupport::ProcessOptions opts;
    opts.setEnv = {{"HOME", Home()}, {"XDG_CONFIG_HOME", (dir_ / "config").string()}};
    for (const auto& [k, v] : extraEnv) opts.setEnv[k] = v;
    for (const char* v : {"STEWDESK_WORKER_URL", "STEWDESK_TOKEN", "STEWDESK_ALPHA_WORKER_URL", "STEWDESK_BETA_WORKER_URL",
                          "STEWDESK_GAMMA_WORKER_URL", "STEWDESK_SECURE_WORKER_URL", "STEWDESK_STAGING_WORKER_URL"}) {
      if (!extraEnv.count(v)) opts.unsetEnv.push_back(v);
    }
    opts.workDir = workDir;
    opts.timeoutSeconds = 60;
    return opts;
  }

  testsupport::ProcessResult Run(const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& extraEnv = {}) const {
    std::vector<std::string> argv = {STEWDESK_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunProcess(argv, Options(extraEnv));
  }

  std::string Dir() const { return dir_.str(); }

 private:
  testsupport::TempDir dir_{"stewdesk-cli"};
};

}  // namespace stewdesk::cmd
