// The stand-in simulator's replay and camera state: a replay clock at 60
// frames per second times the play speed (1/speed in slow motion), starting
// paused at frame 0 and bounded by the replay's length, and the camera that
// the broadcast commands switch.
#pragma once

#include <cstdint>

#include "internal/base/json.h"
#include "internal/kvsdk/broadcast.h"
#include "tools/kvsim/sim_session.h"
#include "tools/kvsim/telemetry_writer.h"

namespace stewdesk::kvsim {

class SimState {
 public:
  explicit SimState(SimSession session);

  // Moves the clock on by real seconds; playback stops (speed 0) at either
  // end of the replay.
  void Advance(double seconds);
  // Obeys one broadcast command and describes it for the command log
  // (members "cmd", the decoded arguments and "w_param"/"l_param").
  base::Json Apply(uint32_t wParam, uint32_t lParam);

  int64_t Frame() const { return static_cast<int64_t>(frame_); }
  int64_t LastFrame() const { return session_.frameCount > 0 ? session_.frameCount - 1 : 0; }
  TelemetryValues Values() const;
  const SimSession& Session() const { return session_; }
  // "#07" of the followed car, "" when none is known.
  std::string FollowedCarLabel() const;
  std::string CameraGroupLabel() const;

 private:
  double rate() const;
  void seek(int mode, int64_t frame);
  // The group (kept when 0) and camera of a camera switch, added to its
  // log entry.
  void switchCamera(const kvsdk::BroadcastCommand& c, base::Json& log);

  SimSession session_;
  double frame_ = 0;
  int speed_ = 0;
  bool slowMotion_ = false;
  int camCarIdx_ = 0;
  int camGroup_ = 1;
  int camNumber_ = 1;
  int camState_ = 0;
};

}  // namespace stewdesk::kvsim
