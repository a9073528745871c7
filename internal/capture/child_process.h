// Running a program as a child process to its end, with its standard
// output and standard error collected together and the child killed when
// the caller's cancellation fires.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/base/cancel.h"
#include "internal/base/error.h"

namespace stewdesk::capture {

struct ChildRun {
  // Standard output and standard error in the order written (at most
  // kMaxChildOutput bytes are kept).
  std::string output;
  // nullopt when the child exited with status 0; otherwise "exit status N",
  // "signal: killed" and the like, or why it could not be started.
  std::optional<base::Error> failure;
};

inline constexpr size_t kMaxChildOutput = 1 << 20;

// Runs program with args (program itself not included in args). A program
// name without a path separator is looked up on the executable search
// path. Standard input is the null device. The child runs in its own
// process group, so an interrupt typed at the terminal reaches only this
// program, which then decides to kill it; once ctx is cancelled the child
// (and anything it started) is killed and waited for. Blocks the calling
// thread until the child has ended.
ChildRun runChild(const base::CancelToken& ctx, const std::string& program,
                  const std::vector<std::string>& args);

}  // namespace stewdesk::capture
