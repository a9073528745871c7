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

}  // namespace

// lastBucket[car] holds the last 30-frame bucket in which the car was
// reported (-1 for none). Buckets only grow as frames advance, so this is
// the same as remembering every (bucket, car) pair.
void DetectWrongDirection(int frameIdx, const std::vector<CarSample>& frameCars,
                          std::vector<int>& lastBucket, FindingCollector& out) {
  thread_local std::vector<const CarSample*> cars;
  thread_local std::vector<int64_t> sortedDLong;
  thread_local std::vector<double> cosYaw;
  thread_local std::vector<double> sinYaw;
  cars.clear();
  for (const auto& c : frameCars) {
    if (onTrack(c) && c.Speed > kMovingSpeed) cars.push_back(&c);
  }
  if (cars.size() < kMinMovingCars) return;
  // Most cars have no pack around them: count the cars within reach in a
  // sorted copy first, and sum headings only where a pack is possible.
  sortedDLong.clear();
  for (const CarSample* c : cars) sortedDLong.push_back(c->DLong);
  std::sort(sortedDLong.begin(), sortedDLong.end());
  cosYaw.clear();
  sinYaw.clear();
  const int bucket = frameIdx / kWrongDirectionBucket;
  for (const CarSample* a : cars) {
    auto lo = std::lower_bound(sortedDLong.begin(), sortedDLong.end(), a->DLong - kPackDLong + 1);
    auto hi = std::upper_bound(sortedDLong.begin(), sortedDLong.end(), a->DLong + kPackDLong - 1);
    if (hi - lo - 1 < kMinPack) continue;  // the car itself is in the range
    if (cosYaw.empty()) {
      for (const CarSample* c : cars) {
        cosYaw.push_back(std::cos(c->Yaw));
        sinYaw.push_back(std::sin(c->Yaw));
      }
    }
    int n = 0;
    double sumCos = 0;
    double sumSin = 0;
    // Summed in frame order, so the mean heading does not depend on sorting.
    for (size_t bi = 0; bi < cars.size(); ++bi) {
      const CarSample* b = cars[bi];
      if (b->CarIdx == a->CarIdx) continue;
      if (std::llabs(b->DLong - a->DLong) >= kPackDLong) continue;
      ++n;
      sumCos += cosYaw[bi];
      sumSin += sinYaw[bi];
    }
    if (n < kMinPack) continue;
    double meanCos = sumCos / n;
    double meanSin = sumSin / n;
    double coherence = std::sqrt(meanCos * meanCos + meanSin * meanSin);
    if (coherence < kMinCoherence) continue;
    double d = wrapAngle(a->Yaw - std::atan2(meanSin, meanCos));
    if (std::fabs(d) <= kWrongHeading) continue;
    int& last = lastBucket[static_cast<size_t>(a->CarIdx) & 0x7F];
    if (last == bucket) continue;
    last = bucket;
    Finding f;
    f.Detector = kWrongDirectionV2;
    f.Frame = frameIdx;
    f.CarIdx = a->CarIdx;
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
  // Insertion sort: stable (cars of equal DLong stay in frame order) and
  // without the allocation of std::stable_sort, for at most a few dozen cars.
  for (size_t i = 1; i < cars.size(); ++i) {
    const CarSample* c = cars[i];
    size_t j = i;
    for (; j > 0 && cars[j - 1]->DLong > c->DLong; --j) cars[j] = cars[j - 1];
    cars[j] = c;
  }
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
      f.Description =
          Sprintf("close proximity dlong=%lld, dlat=%.1f", static_cast<long long>(v), l);
      out.Add(Stage::kProximity, 0, std::move(f));
    }
  }
}

}  // namespace stewdesk::audit::detail
