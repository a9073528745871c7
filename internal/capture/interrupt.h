// The terminal side of a long capture run: turning an interrupt (Ctrl-C,
// SIGTERM; on Windows the console's control events) into a cancellation.
#pragma once

#include <memory>

#include "internal/base/cancel.h"

namespace stewdesk::capture {

// While alive, the first interrupt cancels token instead of ending the
// process, so the run can restore the simulator and stop cleanly; a
// second interrupt ends the process as usual. One at a time per process;
// the previous handling comes back when it goes away.
class InterruptCancel {
 public:
  explicit InterruptCancel(base::CancelToken token);
  ~InterruptCancel();
  InterruptCancel(const InterruptCancel&) = delete;
  InterruptCancel& operator=(const InterruptCancel&) = delete;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace stewdesk::capture
