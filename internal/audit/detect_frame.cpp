// The detectors that look at all cars of one frame: a car pointing against
// a pack that agrees on its heading, and two cars very close together.
#include <algorithm>
#include <cmath>

#include "internal/audit/detect_internal.h"
#include "internal/audit/numeric.h"
#include "internal/audit/text_format.h"

namespace stewdesk::audit::detail {
namespace {

// Wrong direction: moving cars are faster than kMovingSpeed (raw); a frame
// needs kMinMovingCars of them; the pack is the other moving cars within
// kPackDLong, at least kMinPack of them, agreeing on a heading with a mean
// resultant length of kMinCoherence; the car must differ by kWrongHeading.
constexpr double kMovingSpeed = 150000;
constexpr size_t kMinMovingCars = 4;
constexpr int64_t kPackDLong = 40000;
constexpr int kMinPack = 3;
constexpr double kMinCoherence = 0.85;
constexpr double kWrongHeading = 1.35;
constexpr int kWrongDirectionBucket = 30;

// Proximity: closer than kCloseDLong along and kCloseDLat metres across,
// with at least one of the two faster than kCloseMinSpeed (raw).
constexpr int64_t kCloseDLong = 2800;
constexpr double kCloseDLat = 10;
constexpr double kCloseMinSpeed = 120000;
constexpr int kProximityBucket = 15;

bool onTrack(const CarSample& c) { return c.CarIdx != 0 && c.IsValid && !c.PitLimiter; }

struct moving {
  const CarSample* car;
  double cosYaw;
  double sinYaw;
};

}  // namespace

// lastBucket[car] holds the last 30-frame bucket in which the car was
// reported (-1 for none). Buckets only grow as frames advance, so this is
// the same as remembering every (bucket, car) pair.
void DetectWrongDirection(int frameIdx, const std::vector<CarSample>& frameCars,
                          std::vector<int>& lastBucket, FindingCollector& out) {
  thread_local std::vector<moving> cars;
  cars.clear();
  for (const auto& c : frameCars) {
    if (onTrack(c) && c.Speed > kMovingSpeed) {
      cars.push_back({&c, std::cos(c.Yaw), std::sin(c.Yaw)});
    }
  }
  if (cars.size() < kMinMovingCars) return;
  const int bucket = frameIdx / kWrongDirectionBucket;
  for (const auto& a : cars) {
    const CarSample& ac = *a.car;
    int n = 0;
    double sumCos = 0;
    double sumSin = 0;
    // Summed in frame order, so the mean heading does not depend on sorting.
    for (const auto& b : cars) {
      if (b.car->CarIdx == ac.CarIdx) continue;
      if (std::llabs(static_cast<int64_t>(b.car->DLong) - static_cast<int64_t>(ac.DLong)) >=
          kPackDLong) {
        continue;
      }
      ++n;
      sumCos += b.cosYaw;
      sumSin += b.sinYaw;
    }
    if (n < kMinPack) continue;
    double meanCos = sumCos / n;
    double meanSin = sumSin / n;
    double coherence = std::sqrt(meanCos * meanCos + meanSin * meanSin);
    if (coherence < kMinCoherence) continue;
    double d = wrapAngle(ac.Yaw - std::atan2(meanSin, meanCos));
    if (std::fabs(d) <= kWrongHeading) continue;
    int& last = lastBucket[static_cast<size_t>(ac.CarIdx) & 0x7F];
    if (last == bucket) continue;
    last = bucket;
    Finding f;
    f.Detector = kWrongDirectionV2;
    f.Frame = frameIdx;
    f.CarIdx = ac.CarIdx;
    f.Severity = roundTo(2, std::fabs(d) / kPi * 6);
    f.Description =
        Sprintf("heading %+.0f deg off coherent pack (R=%.2f, n=%d)", deg(d), coherence, n);
    out.Add(Stage::kWrongDirection, 0, std::move(f));
  }
}

// lastBucket[lo * 128 + hi] holds the last 15-frame bucket in which the
// pair of car indices lo < hi (or lo = hi) was reported.
void DetectProximity(int frameIdx, const std::vector<CarSample>& frameCars,
                     std::vector<int>& lastBucket, FindingCollector& out) {
  thread_local std::vector<const CarSample*> cars;
  cars.clear();
  for (const auto& c : frameCars) {
    if (onTrack(c)) cars.push_back(&c);
  }
  // Cars of equal DLong stay in frame order.
  std::stable_sort(cars.begin(), cars.end(),
                   [](const CarSample* a, const CarSample* b) {
                     return a->DLong < b->DLong;
                   });
  const int bucket = frameIdx / kProximityBucket;
  for (size_t xi = 0; xi < cars.size(); ++xi) {
    const CarSample& x = *cars[xi];
    for (size_t yi = xi + 1; yi < cars.size(); ++yi) {
      const CarSample& y = *cars[yi];
      int64_t v = std::llabs(static_cast<int64_t>(y.DLong) - static_cast<int64_t>(x.DLong));
      if (v > kCloseDLong) break;
      double l = std::fabs(x.DLat - y.DLat);
      if (l >= kCloseDLat) continue;
      if (!(x.Speed > kCloseMinSpeed || y.Speed > kCloseMinSpeed)) continue;
      size_t lo = static_cast<size_t>(std::min(x.CarIdx, y.CarIdx)) & 0x7F;
      size_t hi = static_cast<size_t>(std::max(x.CarIdx, y.CarIdx)) & 0x7F;
      int& last = lastBucket[lo * 128 + hi];
      if (last == bucket) continue;
      last = bucket;
      Finding f;
      f.Detector = kProximityV2;
      f.Frame = frameIdx;
      f.CarIdx = x.CarIdx;
      f.OtherCarIdx = y.CarIdx;
      double closeness = (kCloseDLat - l) * (static_cast<double>(kCloseDLong - v) / kCloseDLong);
      f.Severity = roundTo(2, std::max(1.0, closeness / 10 * 9));
      f.Description = Sprintf("close proximity dlong=%lld, dlat=%.1f", static_cast<long long>(v), l);
      out.Add(Stage::kProximity, 0, std::move(f));
    }
  }
}

}  // namespace stewdesk::audit::detail
