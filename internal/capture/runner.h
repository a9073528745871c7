// Running ffmpeg for one recording, extraction or join, or to ask it what
// it can do, behind one interface so that tests can record the runs
// instead. The real runner is RealProcessRunner(); a test's runner lives
// with its test.
#pragma once

#include <string>
#include <vector>

#include "internal/base/cancel.h"
#include "internal/base/error.h"

namespace stewdesk::capture {

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs program with args to its end, or kills it once ctx is cancelled.
  // Once ctx is cancelled (or past its deadline) by the end, ctx's error is
  // the result whatever the program did; otherwise a non-zero exit or a
  // failed start is "ffmpeg failed (<reason>): <combined output, trimmed>",
  // without the last part when the program printed nothing.
  virtual base::Status Run(const base::CancelToken& ctx, const std::string& program,
                           const std::vector<std::string>& args) = 0;
  // Runs program like Run and returns what it printed (standard output and
  // standard error together) when it exited with status 0; the errors are
  // Run's.
  virtual base::Result<std::string> Output(const base::CancelToken& ctx, const std::string& program,
                                           const std::vector<std::string>& args) = 0;
};

// Child processes of this process; safe from any thread.
ProcessRunner& RealProcessRunner();

}  // namespace stewdesk::capture
