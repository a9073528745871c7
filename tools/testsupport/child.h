// A program started in the background for a test (a server under test):
// its standard output is read line by line while it runs, and it is
// stopped with a signal or waited for.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tools/testsupport/process.h"

namespace stewdesk::testsupport {

class Child {
 public:
  // Starts argv with opts' environment and folder (stdinData is ignored;
  // standard input is empty). Check Running() for a failed start.
  Child(const std::vector<std::string>& argv, const ProcessOptions& opts = {});
  ~Child();  // kills the program if it still runs
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Running() const { return pid_ > 0 && !exited_; }
  // The next line of standard output (without the line break), or nullopt
  // when the program closed its output or the time passed.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  // Sends a signal (SIGINT, SIGTERM). Windows has no signals to send to
  // another process: there it ends the program with 128 + sig.
  void Signal(int sig);
  // Waits for the end: the exit status (128 + signal), or nullopt when the
  // time passed. Output not read yet is collected into Out() and Err().
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

 private:
  void pump(int timeoutMs);

  int pid_ = -1;
  void* process_ = nullptr;  // the process handle, on Windows
  int outFd_ = -1;  // C runtime descriptors of the pipes' reading ends
  int errFd_ = -1;
  bool exited_ = false;
  int status_ = -1;
  std::string out_;      // everything read from standard output
  size_t lineStart_ = 0;  // start of the next unread line in out_
  std::string err_;
};

}  // namespace stewdesk::testsupport
