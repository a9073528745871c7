// DetectV2Findings: one pass over the frames feeds the per-car walks and
// the per-frame detectors; the protester detectors follow; the collector
// puts everything into the canonical order.
#include <algorithm>
#include <numeric>

#include "internal/audit/detect_internal.h"

namespace stewdesk::audit {
namespace detail {

void FindingCollector::Add(Stage stage, int64_t car, Finding f) {
  f.SessionTime = FrameTime(d_, f.Frame);
  keys_.push_back({f.Frame, static_cast<int>(stage), car, keys_.size()});
  findings_.push_back(std::move(f));
}

std::vector<Finding> FindingCollector::Take() {
  std::vector<size_t> order(findings_.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Frame first; within a frame the order of production: stage, car, then
  // emission (seq is unique, so the order is total).
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const Key& x = keys_[a];
    const Key& y = keys_[b];
    if (x.frame != y.frame) return x.frame < y.frame;
    if (x.stage != y.stage) return x.stage < y.stage;
    if (x.car != y.car) return x.car < y.car;
    return x.seq < y.seq;
  });
  std::vector<Finding> out;
  out.reserve(order.size());
  for (size_t i : order) out.push_back(std::move(findings_[i]));
  findings_.clear();
  keys_.clear();
  return out;
}

}  // namespace detail

std::vector<Finding> DetectV2Findings(const DecodedReplay& d) {
  detail::FindingCollector out(d);
  // Remote car indices are 7-bit fields: 128 slots cover every car.
  std::vector<detail::CarWalk> walks(128);
  std::vector<int> wrongDirectionBucket(128, -1);
  std::vector<int> proximityBucket(128 * 128, -1);
  std::vector<CarSample> cars;
  for (const auto& frame : d.Frames) {
    const int frameIdx = static_cast<int>(frame.FrameIndex);
    FrameSamples(frame, cars);
    for (const auto& car : cars) {
      if (car.CarIdx == 0 || !car.IsValid) continue;
      walks[static_cast<size_t>(car.CarIdx) & 0x7F].Step(
          frameIdx, car, RelativeDLat(d, car.DLong, car.DLat), cars, out);
    }
    detail::DetectWrongDirection(frameIdx, cars, wrongDirectionBucket, out);
    detail::DetectProximity(frameIdx, cars, proximityBucket, out);
  }
  detail::DetectPlayer(d, out);
  return out.Take();
}

}  // namespace stewdesk::audit
