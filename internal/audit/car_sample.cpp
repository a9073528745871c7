#include "internal/audit/car_sample.h"

#include <cmath>

namespace stewdesk::audit {
namespace {

double speedOf(int64_t vx, int64_t vy) {
  double x = static_cast<double>(vx);
  double y = static_cast<double>(vy);
  return std::sqrt(x * x + y * y);
}

}  // namespace

CarSample SampleOf(const replay::CarState& c) {
  return CarSample{c.CarIdx, c.DLong,      c.DLat,       c.Yaw,       c.Roll,  c.VxRaw,
                   c.VyRaw,  speedOf(c.VxRaw, c.VyRaw), c.Brakelight, c.PitLimiter, c.IsValid};
}

void FrameSamples(const replay::FrameData& frame, std::vector<CarSample>& out) {
  out.clear();
  auto packed = frame.RemoteCars.Packed();
  if (packed.empty()) {
    for (const auto& c : frame.RemoteCars) out.push_back(SampleOf(c));
    return;
  }
  out.reserve(packed.size());
  for (const replay::PackedCar& p : packed) {
    int64_t vx = p.VxRaw();
    int64_t vy = p.VyRaw();
    out.push_back(CarSample{p.CarIdx(), p.DLong(), p.DLat(), p.Yaw(), p.Roll(), vx, vy,
                            speedOf(vx, vy), p.Brakelight(), p.PitLimiter(), p.IsValid()});
  }
}

}  // namespace stewdesk::audit
