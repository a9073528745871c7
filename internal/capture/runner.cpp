#include "internal/capture/runner.h"

#include "internal/base/url.h"
#include "internal/capture/child_process.h"

namespace stewdesk::capture {
namespace {

class ChildProcessRunner : public ProcessRunner {
 public:
  base::Status Run(const base::CancelToken& ctx, const std::string& program,
                   const std::vector<std::string>& args) override {
    ChildRun run = runChild(ctx, program, args);
    if (auto err = ctx.Err()) return std::unexpected(*err);
    if (!run.failure) return {};
    return base::Fail("ffmpeg failed (" + run.failure->message + "): " + base::TrimSpace(run.output));
  }
};

}  // namespace

ProcessRunner& RealProcessRunner() {
  static ChildProcessRunner runner;
  return runner;
}

}  // namespace stewdesk::capture
