// Runs a command with a pseudo terminal as its console and standard error
// (standard output into a file), as a person at a console would: the
// program shows its progress bar there. POSIX only (forkpty); tests of the
// Windows program drive Wine's console through it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace stewdesk::testsupport {

struct ConsoleRun {
  pid_t pid = -1;
  int master = -1;
  std::string terminal;  // what it wrote to the terminal; read it after Wait

  ConsoleRun() = default;
  ConsoleRun(const ConsoleRun&) = delete;
  ConsoleRun& operator=(const ConsoleRun&) = delete;
  ~ConsoleRun();

  // argv[0] is the path of the program; env is added to (or replaces
  // entries of) this process's environment.
  void Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::filesystem::path& outFile);
  // Waits for the program and returns its exit status (128 + signal when
  // it was killed), once what it wrote to the terminal is read.
  int Wait();

 private:
  std::thread reader_;
  std::atomic<bool> ended_{false};  // the terminal was closed on the child's side
  std::atomic<bool> stop_{false};
};

}  // namespace stewdesk::testsupport
