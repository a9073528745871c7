// Putting the simulator back after a capture run, however the run ends.
#pragma once

#include "internal/capture/shot_plan.h"
#include "internal/kvsdk/client.h"

namespace stewdesk::capture {

// Puts the simulator back however the run ends: the replay paused and the
// interface shown again (once it was hidden), then the window out of the
// topmost band (once it was put there). Results are ignored: there is
// nothing better to do on the way out.
class SimRestore {
 public:
  explicit SimRestore(kvsdk::Client& c) : c_(c) {}
  ~SimRestore() {
    if (cameraChanged_) {
      (void)c_.ReplaySetPlaySpeed(0, false);
      (void)c_.CamSetState(savedCamState_ & ~kCamStateHideUI);
    }
    if (topmost_) (void)c_.SetSimTopmost(false);
  }
  SimRestore(const SimRestore&) = delete;
  SimRestore& operator=(const SimRestore&) = delete;

  void TopmostSet() { topmost_ = true; }
  void CameraStateChanged(int saved) {
    cameraChanged_ = true;
    savedCamState_ = saved;
  }

 private:
  kvsdk::Client& c_;
  bool topmost_ = false;
  bool cameraChanged_ = false;
  int savedCamState_ = 0;
};

}  // namespace stewdesk::capture
