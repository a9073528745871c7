// The detectors that follow one car through its observations: spin,
// sudden deceleration, track-projection jump, unsafe rejoin and roll.
#include <algorithm>
#include <cmath>

#include "internal/audit/detect_internal.h"
#include "internal/audit/numeric.h"
#include "internal/audit/text_format.h"

namespace stewdesk::audit::detail {
namespace {

// Spin: yaw change per frame above this, at a raw speed above kSpinMinSpeed,
// for at least kSpinMinFrames frames.
constexpr double kSpinYawRate = 0.14;
constexpr double kSpinMinSpeed = 120000;
constexpr int kSpinMinFrames = 3;

// Deceleration: a speed drop per frame of more than kDecelDrop from a speed
// above kDecelMinSpeed, for at least kDecelMinFrames frames.
constexpr double kDecelDrop = 120000;
constexpr double kDecelMinSpeed = 300000;
constexpr int kDecelMinFrames = 2;

// Jump: the projection moves by more than kJumpDLong along the lap and by
// more than kJumpDLat metres sideways in one step; a step from above
// kLapEndDLong to below kLapStartDLong is a start/finish crossing instead.
constexpr int64_t kJumpDLong = 500000;
constexpr double kJumpDLat = 80;
constexpr int64_t kLapStartDLong = 100000;
constexpr int64_t kLapEndDLong = 500000;

// Rejoin: off line beyond kOffLine metres from the baseline at a raw speed
// above kOffLineMinSpeed; back on line within kOnLine metres after at least
// kRejoinMinFrames observations; the last kRejoinWindow observations are
// examined for braking, and cars within kNearbyDLong count as nearby.
constexpr double kOffLine = 35;
constexpr double kOffLineMinSpeed = 80000;
constexpr double kOnLine = 30;
constexpr int64_t kRejoinMinFrames = 20;
constexpr int64_t kRejoinWindow = 30;
constexpr int64_t kNearbyDLong = 35000;
constexpr double kUnbrakedRejoinPeak = 45;

// Roll: a change of more than kRollImpulse radians in one frame after a
// frame that changed by less than kRollCalm.
constexpr double kRollImpulse = 0.16;
constexpr double kRollCalm = 0.08;

}  // namespace

void CarWalk::Step(const replay::FrameData& frame, const CarSample& car,
                   std::optional<double> relDLat, FindingCollector& out) {
  brakeBefore_[n_ % kBrakeRing] = brakeCount_;
  if (n_ >= 1) perCar(frame, car, relDLat, out);
  if (n_ >= 2) roll(static_cast<int>(frame.FrameIndex), car, out);
  prev2Roll_ = prev_.Roll;
  prev_ = car;
  if (car.Brakelight) ++brakeCount_;
  ++n_;
}

void CarWalk::endSpin(FindingCollector& out, int64_t car) {
  if (spinCount_ >= kSpinMinFrames) {
    double degPerSec = 60 * deg(spinPeak_);
    Finding f;
    f.Detector = kSpinV2;
    f.Frame = spinFirst_;
    f.CarIdx = car;
    f.Severity = roundTo(2, 2 * spinCount_ * spinPeak_);
    f.Description = Sprintf("spin: %.0f deg/s over %df", degPerSec, spinCount_);
    f.Evidence = {{"duration_frames", int64_t{spinCount_}},
                  {"peak_deg_per_sec", roundTo(1, degPerSec)}};
    out.Add(Stage::kPerCar, car, std::move(f));
  }
  spinCount_ = 0;
  spinPeak_ = 0;
}

void CarWalk::endDecel(FindingCollector& out, int64_t car) {
  if (decelCount_ >= kDecelMinFrames) {
    Finding f;
    f.Detector = kSuddenDecelV2;
    f.Frame = decelFirst_;
    f.CarIdx = car;
    f.Severity = roundTo(2, decelCount_ * (decelPeak_ / kDecelDrop) * (decelBraking_ ? 0.8 : 1.4));
    f.Description = Sprintf("sudden decel %.0f raw/f for %df%s", decelPeak_, decelCount_,
                            decelBraking_ ? " (braking)" : " (NOT braking)");
    f.Evidence = {{"duration_frames", int64_t{decelCount_}},
                  {"peak_decel_raw", std::round(decelPeak_)},
                  {"was_braking", decelBraking_}};
    out.Add(Stage::kPerCar, car, std::move(f));
  }
  decelCount_ = 0;
  decelPeak_ = 0;
}

void CarWalk::perCar(const replay::FrameData& frame, const CarSample& cur,
                     std::optional<double> relDLat, FindingCollector& out) {
  if (cur.PitLimiter) {
    // Runs end without a finding; the jump latch survives the pit lane.
    spinCount_ = 0;
    spinPeak_ = 0;
    decelCount_ = 0;
    decelPeak_ = 0;
    rejoinStart_ = -1;
    rejoinPeak_ = 0;
    return;
  }
  const int frameIdx = static_cast<int>(frame.FrameIndex);
  spin(frameIdx, cur, out);
  decel(frameIdx, cur, out);
  jump(frameIdx, cur, out);
  // Unsafe rejoin, only where the car has a relative offset.
  if (relDLat) rejoin(frame, cur, std::fabs(*relDLat), out);
}

void CarWalk::spin(int frameIdx, const CarSample& cur, FindingCollector& out) {
  double yawStep = std::fabs(wrapAngle(cur.Yaw - prev_.Yaw));
  if (yawStep > kSpinYawRate && cur.Speed > kSpinMinSpeed) {
    if (spinCount_ == 0) spinFirst_ = frameIdx;
    ++spinCount_;
    spinPeak_ = std::max(spinPeak_, yawStep);
  } else {
    endSpin(out, cur.CarIdx);
  }
}

void CarWalk::decel(int frameIdx, const CarSample& cur, FindingCollector& out) {
  const double prevSpeed = prev_.Speed;
  double delta = cur.Speed - prevSpeed;
  if (delta < -kDecelDrop && prevSpeed > kDecelMinSpeed) {
    if (decelCount_ == 0) {
      decelFirst_ = frameIdx;
      decelBraking_ = prev_.Brakelight;
    }
    ++decelCount_;
    decelPeak_ = std::max(decelPeak_, std::fabs(delta));
  } else {
    endDecel(out, cur.CarIdx);
  }
}

// Track-projection jump; consecutive jump observations give one finding.
void CarWalk::jump(int frameIdx, const CarSample& cur, FindingCollector& out) {
  const int64_t curLong = cur.DLong;
  const int64_t prevLong = prev_.DLong;
  bool lapCrossing = curLong < kLapStartDLong && prevLong > kLapEndDLong;
  bool jump = !lapCrossing && std::llabs(curLong - prevLong) > kJumpDLong &&
              std::fabs(cur.DLat - prev_.DLat) > kJumpDLat;
  if (jump && !jumpLatch_) {
    Finding f;
    f.Detector = kExtremeOfftrackJump;
    f.Frame = frameIdx;
    f.CarIdx = cur.CarIdx;
    f.Severity = 6;
    f.Description = Sprintf("track-projection jump dlong %lld->%lld (deep off-track excursion)",
                            static_cast<long long>(prevLong), static_cast<long long>(curLong));
    f.Evidence = {{"cur_dlong", curLong}, {"prev_dlong", prevLong}};
    out.Add(Stage::kPerCar, cur.CarIdx, std::move(f));
  }
  jumpLatch_ = jump;
}

// r is the car's absolute offset from the baseline.
void CarWalk::rejoin(const replay::FrameData& frame, const CarSample& cur, double r,
                     FindingCollector& out) {
  const int64_t i = n_;
  if (r > kOffLine && cur.Speed > kOffLineMinSpeed) {
    if (rejoinStart_ < 0) rejoinStart_ = i;
    rejoinPeak_ = std::max(rejoinPeak_, r);
    return;
  }
  if (rejoinStart_ >= 0 && i - rejoinStart_ >= kRejoinMinFrames && r <= kOnLine) {
    int64_t s = std::max(i - kRejoinWindow, rejoinStart_);
    int64_t w = i - s;
    int64_t braked = brakeCount_ - brakeBefore_[s % kBrakeRing];
    std::vector<int64_t> nearby = nearbyCars(frame, cur);
    int64_t k = static_cast<int64_t>(nearby.size());
    double peak = rejoinPeak_;
    if (k > 0 || (braked == 0 && peak >= kUnbrakedRejoinPeak)) {
      Finding f;
      f.Detector = kUnsafeRejoinV2;
      f.Frame = static_cast<int>(frame.FrameIndex);
      f.CarIdx = cur.CarIdx;
      if (k > 0) f.OtherCarIdx = nearby.front();
      f.Severity = roundTo(2, (0.7 * k + 1) * (peak / 40) * (braked > 0 ? 0.5 : 1.3));
      f.Description = Sprintf(
          "rejoin from %.1f rel-m off baseline, braked %lld/%lldf, %lld cars nearby", peak,
          static_cast<long long>(braked), static_cast<long long>(w), static_cast<long long>(k));
      f.Evidence = {{"braked_frames", braked},
                    {"nearby_cars", std::move(nearby)},
                    {"off_frames", i - rejoinStart_},
                    {"peak_dlat_rel", roundTo(1, peak)},
                    {"window_frames", w}};
      out.Add(Stage::kPerCar, cur.CarIdx, std::move(f));
    }
  }
  rejoinStart_ = -1;
  rejoinPeak_ = 0;
}

// The cars of the frame (not the pace car's slot, not in the pit lane)
// within kNearbyDLong of cur along the lap, in frame order.
std::vector<int64_t> CarWalk::nearbyCars(const replay::FrameData& frame, const CarSample& cur) {
  std::vector<int64_t> nearby;
  std::vector<CarSample> frameCars;
  FrameSamples(frame, frameCars);
  for (const auto& o : frameCars) {
    if (o.CarIdx == 0 || o.CarIdx == cur.CarIdx || o.PitLimiter) continue;
    if (std::llabs(static_cast<int64_t>(o.DLong) - cur.DLong) < kNearbyDLong) {
      nearby.push_back(o.CarIdx);
    }
  }
  return nearby;
}

void CarWalk::roll(int frameIdx, const CarSample& cur, FindingCollector& out) {
  if (cur.PitLimiter) return;
  // Roll changes are wrapped like yaw changes: a car on its roof whose roll
  // jitters across +-pi is not rolling by a full turn each frame.
  double step = std::fabs(wrapAngle(cur.Roll - prev_.Roll));
  double before = std::fabs(wrapAngle(prev_.Roll - prev2Roll_));
  if (step > kRollImpulse && before < kRollCalm) {
    Finding f;
    f.Detector = kRollAnomalyV2;
    f.Frame = frameIdx;
    f.CarIdx = cur.CarIdx;
    f.Severity = roundTo(2, 12 * step);
    f.Description = Sprintf("sudden roll impulse %.1f deg/f", deg(step));
    out.Add(Stage::kRoll, cur.CarIdx, std::move(f));
  }
}

}  // namespace stewdesk::audit::detail
