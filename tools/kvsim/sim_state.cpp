/*
 * Keeps the replay clock and the camera choice, and turns packed broadcast messages into changes
 * to both. Apply unpacks a message, updates the fields, partly through seek and switchCamera, and
 * returns a JSON record of the command. Advance moves the clock by elapsed time, and Values and
 * the label methods read the state back. The position is a double, so fractions of a frame add up
 * across short Advance calls while readers see a whole frame.
 */
#include "tools/kvsim/sim_state.h"

#include <algorithm>

#include "internal/kvsdk/session_yaml.h"

namespace stewdesk::kvsim {

using base::Json;

SimState::SimState(SimSession session) : session_(std::move(session)) {
  // The camera starts on the first car that is not the pace car.
  for (const SimDriver& d : session_.drivers) {
    if (!d.isPaceCar) {
      camCarIdx_ = d.carIdx;
      break;
    }
  }
}

double SimState::rate() const {
  if (speed_ == 0) return 0;
  // In slow motion the speed is a divisor: 4 gives 0.25, or 15 frames per second, and -4 the same
  // pace backwards. The zero check above prevents a division by zero.
  return slowMotion_ ? 1.0 / speed_ : static_cast<double>(speed_);
}

void SimState::Advance(double seconds) {
  double r = rate();
  if (r == 0 || seconds <= 0) return;
  frame_ += seconds * kTickRate * r;
  auto last = static_cast<double>(LastFrame());
  // The bounds are tested after the move, so forward play from frame 0 is already past the lower
  // one and keeps running.
  if (frame_ >= last || frame_ <= 0) {
    frame_ = std::clamp(frame_, 0.0, last);
    speed_ = 0;
    slowMotion_ = false;
  }
}

void SimState::seek(int mode, int64_t frame) {
  int64_t target = frame;
  if (mode == 1) target = Frame() + frame;  // relative to the shown frame
  if (mode == 2) target = LastFrame() + frame;  // relative to the end
  // The speed is left alone, so a seek during play continues from the new frame.
  frame_ = static_cast<double>(std::clamp<int64_t>(target, 0, LastFrame()));
}

void SimState::switchCamera(const kvsdk::BroadcastCommand& c, Json& log) {
  // The log entry below gets the requested group, so a 0 shows there even though camGroup_ keeps
  // its value.
  if (c.Second16() > 0) camGroup_ = c.Second16();
  camNumber_ = c.Third16();
  log.Add("group", Json::Int(c.Second16()));
  log.Add("camera", Json::Int(c.Third16()));
}

base::Json SimState::Apply(uint32_t wParam, uint32_t lParam) {
  kvsdk::BroadcastCommand c = kvsdk::UnpackBroadcast(wParam, lParam);
  Json j = Json::MakeObject();
  switch (c.code) {
    case kvsdk::kCamSwitchPos: {
      j.Add("cmd", Json::Str("cam_switch_pos"));
      j.Add("position", Json::Int(c.first));
      // Without race standings the stand-in takes positions in roster order.
      int pos = 0;
      for (const SimDriver& d : session_.drivers) {
        if (d.isPaceCar) continue;
        // A position of 0, or one past the roster, matches no car and leaves camCarIdx_ unchanged.
        if (++pos == c.first) camCarIdx_ = d.carIdx;
      }
      switchCamera(c, j);
      break;
    }
    case kvsdk::kCamSwitchNum: {
      j.Add("cmd", Json::Str("cam_switch_num"));
      j.Add("car_number_code", Json::Int(c.first));
      Json car = Json::Null();
      for (const SimDriver& d : session_.drivers) {
        if (kvsdk::PadCarNum(d.carNumber) == c.first) {
          camCarIdx_ = d.carIdx;
          car = Json::Int(d.carIdx);
          break;
        }
      }
      j.Add("car_idx", std::move(car));
      switchCamera(c, j);
      break;
    }
    case kvsdk::kCamSetState:
      camState_ = static_cast<int>(wParam >> 16);
      j.Add("cmd", Json::Str("cam_set_state"));
      j.Add("state", Json::Int(camState_));
      break;
    case kvsdk::kReplaySetPlaySpeed:
      speed_ = c.first;
      slowMotion_ = (lParam & 0xFFFF) != 0;
      j.Add("cmd", Json::Str("replay_set_play_speed"));
      j.Add("speed", Json::Int(speed_));
      j.Add("slow_motion", Json::Bool(slowMotion_));
      break;
    case kvsdk::kReplaySetPlayPosition: {
      // The frame takes all 32 bits as a signed number, so 70000 and negative offsets both get
      // through.
      auto frame = static_cast<int32_t>(lParam);
      seek(c.first, frame);
      j.Add("cmd", Json::Str("replay_set_play_position"));
      j.Add("mode", Json::Int(c.first));
      j.Add("frame", Json::Int(frame));
      break;
    }
    default:
      j.Add("cmd", Json::Str("unknown"));
      j.Add("code", Json::Int(c.code));
      break;
  }
  j.Add("w_param", Json::Uint(wParam));
  j.Add("l_param", Json::Uint(lParam));
  j.Add("frame_after", Json::Int(Frame()));
  return j;
}

TelemetryValues SimState::Values() const {
  TelemetryValues v;
  v.ReplayFrameNum = static_cast<int32_t>(Frame());
  // Counts the shown frame too: frame 999 of 1000 gives 1. The lower bound of 0 covers a session
  // without frames.
  v.ReplayFrameNumEnd = static_cast<int32_t>(std::max<int64_t>(session_.frameCount - Frame(), 0));
  v.ReplayPlaySpeed = speed_;
  v.ReplayPlaySlowMotion = slowMotion_ ? 1 : 0;
  v.CamCarIdx = camCarIdx_;
  v.CamGroupNumber = camGroup_;
  v.CamCameraNumber = camNumber_;
  v.CamCameraState = camState_;
  return v;
}

std::string SimState::FollowedCarLabel() const {
  for (const SimDriver& d : session_.drivers) {
    if (d.carIdx == camCarIdx_) return "#" + d.carNumber;
  }
  return "";
}

std::string SimState::CameraGroupLabel() const {
  for (const kvsdk::CameraGroup& g : StandInCameraGroups()) {
    if (g.GroupNum == camGroup_) return g.GroupName;
  }
  return "group " + std::to_string(camGroup_);
}

}  // namespace stewdesk::kvsim
