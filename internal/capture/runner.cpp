/*
 * Runs a program as a child process and turns its outcome into a result or an error. Run is Output
 * with the text dropped, so both report errors identically.
 */
#include "internal/capture/runner.h"

#include "internal/base/text.h"
#include "internal/capture/child_process.h"

namespace stewdesk::capture {
namespace {

class ChildProcessRunner : public ProcessRunner {
 public:
  base::Status Run(const base::CancelToken& ctx, const std::string& program,
                   const std::vector<std::string>& args) override {
    auto out = Output(ctx, program, args);
    if (!out) return std::unexpected(out.error());
    return {};
  }

  base::Result<std::string> Output(const base::CancelToken& ctx, const std::string& program,
                                   const std::vector<std::string>& args) override {
    ChildRun run = runChild(ctx, program, args);
    // Must come before the failure check: PlanRun tells an abort from an ffmpeg failure by the
    // error's type, and a cancelled run would otherwise read as "ffmpeg failed".
    if (auto err = ctx.Err()) return std::unexpected(*err);
    if (!run.failure) return std::move(run.output);
    // ffmpeg that never started has nothing to say: no dangling ": ".
    const std::string said = base::TrimSpace(run.output);
    return base::Fail("ffmpeg failed (" + run.failure->message + ")" + (said.empty() ? "" : ": " + said));
  }
};

}  // namespace

ProcessRunner& RealProcessRunner() {
  // Built once, on first use, even with concurrent callers; it has no fields, so sharing it needs
  // no lock.
  static ChildProcessRunner runner;
  return runner;
}

}  // namespace stewdesk::capture
