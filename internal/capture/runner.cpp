#include "internal/capture/runner.h"

#include "internal/base/url.h"
#include "internal/capture/child_process.h"

namespace stewdesk::capture {

base::Status defaultRunFFmpegContext(const base::CancelToken& ctx, const std::string& ffmpeg,
                                     const std::vector<std::string>& args) {
  ChildRun run = runChild(ctx, ffmpeg, args);
  if (auto err = ctx.Err()) return std::unexpected(*err);
  if (!run.failure) return {};
  // ffmpeg that never started has nothing to say: no dangling ": ".
  const std::string said = base::TrimSpace(run.output);
  return base::Fail("ffmpeg failed (" + run.failure->message + ")" + (said.empty() ? "" : ": " + said));
}

}  // namespace stewdesk::capture
