// The detectors of the recording player's own car, from its reference
// frame and inputs: a speed shock, an emergency brake and a yaw impulse.
#include <algorithm>
#include <cmath>

#include "internal/audit/detect_internal.h"
#include "internal/audit/numeric.h"
#include "internal/audit/text_format.h"

namespace stewdesk::audit::detail {
namespace {

// Impact: a speed drop of more than kImpactDrop km/h in one frame, at most
// once per kImpactGap frames.
constexpr double kImpactDrop = 15;
constexpr int kImpactGap = 30;
// Hard brake: the brake goes from below kBrakeOff to kBrakeHard or more in
// one frame at kBrakeMinKPH or faster, at most once per kBrakeGap frames.
constexpr double kBrakeOff = 0.3;
constexpr double kBrakeHard = 0.8;
constexpr double kBrakeMinKPH = 50;
constexpr int kBrakeGap = 90;
// Yaw impulse: angular velocity above kYawRate rad/s at kYawMinKPH or
// faster for at least kYawMinFrames frames.
constexpr double kYawRate = 1.8;
constexpr double kYawMinKPH = 15;
constexpr int kYawMinFrames = 8;

double norm3(const auto& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

void DetectPlayer(const DecodedReplay& d, FindingCollector& out) {
  if (!d.ProtesterCarIdx) return;
  const int64_t car = *d.ProtesterCarIdx;
  int lastImpact = -999;
  int lastBrake = -999;
  int spinCount = 0;
  int spinFirst = 0;
  double spinPeak = 0;
  for (size_t i = 1; i < d.Frames.size(); ++i) {
    const replay::FrameData& cur = d.Frames[i];
    const replay::FrameData& prev = d.Frames[i - 1];
    if (!cur.PlayerCarState || !prev.PlayerCarState) continue;
    const int frameIdx = static_cast<int>(cur.FrameIndex);
    double w = PlayerKPH(*cur.PlayerCarState);
    double p = PlayerKPH(*prev.PlayerCarState);

    if (w - p < -kImpactDrop && frameIdx - lastImpact > kImpactGap) {
      Finding f;
      f.Detector = kPlayerImpactDecel;
      f.Frame = frameIdx;
      f.CarIdx = car;
      f.Severity = roundTo(2, std::min(std::fabs(w - p) * 0.25, 12.0));
      f.Description = Sprintf("protester speed shock %.1f->%.1f kph in 1f", p, w);
      out.Add(Stage::kPlayer, car, std::move(f));
      lastImpact = frameIdx;
    }

    if (cur.PlayerCarInputs && prev.PlayerCarInputs) {
      double brake = cur.PlayerCarInputs->Brake;
      if (prev.PlayerCarInputs->Brake < kBrakeOff && brake >= kBrakeHard && w >= kBrakeMinKPH &&
          frameIdx - lastBrake > kBrakeGap) {
        Finding f;
        f.Detector = kPlayerHardBrake;
        f.Frame = frameIdx;
        f.CarIdx = car;
        f.Severity = 4;
        f.Description = Sprintf("protester emergency brake (%.2f) at %.0f kph", brake, w);
        out.Add(Stage::kPlayer, car, std::move(f));
        lastBrake = frameIdx;
      }
    }

    double y = norm3(cur.PlayerCarState->AngVel);
    if (y > kYawRate && w >= kYawMinKPH) {
      if (spinCount == 0) spinFirst = frameIdx;
      ++spinCount;
      spinPeak = std::max(spinPeak, y);
    } else {
      if (spinCount >= kYawMinFrames) {
        Finding f;
        f.Detector = kPlayerSpin;
        f.Frame = spinFirst;
        f.CarIdx = car;
        f.Severity = roundTo(2, std::min(spinPeak * 2.5, 10.0));
        f.Description =
            Sprintf("protester yaw impulse %.0f deg/s for %df", deg(spinPeak), spinCount);
        out.Add(Stage::kPlayer, car, std::move(f));
      }
      spinCount = 0;
      spinPeak = 0;
    }
  }
}

}  // namespace stewdesk::audit::detail
