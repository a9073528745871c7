/*
 * Waits out a duration that a CancelToken can cut short; a token already cancelled gives its error
 * even when the duration is zero or negative.
 */
#include "internal/capture/shot_plan.h"

namespace stewdesk::capture {

base::Status sleepContext(const base::CancelToken& ctx, std::chrono::nanoseconds d) {
  if (auto err = ctx.Err()) return std::unexpected(*err);
  if (d <= std::chrono::nanoseconds::zero()) return {};
  if (ctx.WaitFor(std::chrono::duration_cast<base::CancelToken::Clock::duration>(d))) {
    // WaitFor returning true means the token ended the wait; CancelledError stands in if the token
    // holds no error.
    return std::unexpected(ctx.Err().value_or(base::CancelledError()));
  }
  return {};
}

}  // namespace stewdesk::capture
