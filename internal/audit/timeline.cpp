/*
 * Thins a replay's frames out to a chart series and writes that series as JSON. TimelineSeries
 * picks the frames and rounds the values, so the JSON functions only decide which keys appear. A
 * value the frame does not have stays an empty optional and its key is left out, which keeps "no
 * data" apart from a real 0.
 */
#include "internal/audit/timeline.h"

#include <cmath>

#include "internal/audit/numeric.h"

namespace stewdesk::audit {

std::vector<TimelinePoint> TimelineSeries(const DecodedReplay* d,
                                          std::optional<int64_t> focalCarIdx) {
  std::vector<TimelinePoint> points;
  if (d == nullptr || d->Frames.empty()) return points;
  const size_t n = d->Frames.size();
  // Integer division: 519 frames give step 1 and 519 points, 520 give step 2, 1000 give step 3.
  // The minimum of 1 keeps the modulo below from dividing by zero on short replays.
  const size_t step = std::max<size_t>(1, n / kTimelineTargetPoints);
  points.reserve(n / step + 1);
  for (size_t i = 0; i < n; ++i) {
    // The last frame is kept even off the step, so the series reaches the replay's end.
    if (i % step != 0 && i != n - 1) continue;
    const replay::FrameData& f = d->Frames[i];
    TimelinePoint p;
    p.Frame = static_cast<int>(f.FrameIndex);
    p.TimeSec = roundTo(2, FrameTime(*d, p.Frame));
    if (f.PlayerCarState) {
      p.ProtesterKPH = roundTo(1, PlayerKPH(*f.PlayerCarState));
    }
    if (f.PlayerCarInputs) {
      p.Throttle = roundTo(2, f.PlayerCarInputs->Throttle);
      p.Brake = roundTo(2, f.PlayerCarInputs->Brake);
      p.SteerRad = roundTo(2, f.PlayerCarInputs->SteerAng);
    }
    // The first entry with this index is used. If the car is not in the frame, its fields stay
    // empty but the point is still added.
    if (focalCarIdx) {
      for (const auto& c : f.RemoteCars) {
        if (c.CarIdx != *focalCarIdx) continue;
        p.FocalKPH = roundTo(1, CarKPH(*d, c));
        p.FocalBrakelight = c.Brakelight;
        // The relative offset may be unavailable even when the car is present; speed and brake
        // light are then still filled in.
        if (auto rel = RelativeDLat(*d, c)) p.FocalDLatRel = roundTo(2, *rel);
        break;
      }
    }
    points.push_back(p);
  }
  return points;
}

base::Json TimelinePointJson(const TimelinePoint& p) {
  using base::Json;
  Json j = Json::MakeObject();
  j.Add("frame", Json::Int(p.Frame));
  j.Add("time_sec", Json::Double(p.TimeSec));
  auto opt = [&](const char* key, const std::optional<double>& v) {
    // Tests for presence, not for the value, so a brake of 0 is written.
    if (v) j.Add(key, Json::Double(*v));
  };
  opt("protester_kph", p.ProtesterKPH);
  opt("throttle", p.Throttle);
  opt("brake", p.Brake);
  opt("steer_rad", p.SteerRad);
  opt("focal_kph", p.FocalKPH);
  opt("focal_dlat_rel", p.FocalDLatRel);
  if (p.FocalBrakelight) j.Add("focal_brakelight", Json::Bool(true));
  return j;
}

base::Json TimelineJson(const std::vector<TimelinePoint>& points) {
  return base::Json::ArrayOf(points, TimelinePointJson);
}

}  // namespace stewdesk::audit
