/*
 * Finds a frame's session time by binary search and linear interpolation between keyed frames, and
 * rounds numbers and takes medians.
 */
#include "internal/audit/numeric.h"

#include <algorithm>
#include <cmath>

namespace stewdesk::audit {

double InterpTime(int frame, const std::vector<int>& keys, const std::map<int, double>& stMap) {
  if (keys.empty()) return roundTo(2, frame / kFramesPerSecond);
  auto at = [&](int key) {
    // A key missing from stMap counts as time 0 instead of failing.
    auto it = stMap.find(key);
    return it == stMap.end() ? 0.0 : it->second;
  };
  if (frame <= keys.front()) return at(keys.front());
  if (frame >= keys.back()) return at(keys.back());
  size_t lo = 0;
  size_t hi = keys.size() - 1;
  // The clamps above make keys[lo] <= frame < keys[hi] true at the start, and each step keeps it.
  // With keys 100, 200, 300 and frame 250, lo moves to 1, leaving 200 and 300.
  while (lo + 1 < hi) {
    size_t mid = (lo + hi) / 2;
    if (frame < keys[mid]) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  int kLo = keys[lo];
  int kHi = keys[hi];
  if (kLo == kHi) return at(kLo);
  double tLo = at(kLo);
  double tHi = at(kHi);
  return tLo + static_cast<double>(frame - kLo) / static_cast<double>(kHi - kLo) * (tHi - tLo);
}

double roundTo(int n, double x) {
  double p = std::pow(10.0, n);
  return std::round(x * p) / p;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  // Selecting the middle elements gives the same values as sorting.
  size_t n = values.size();
  auto mid = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(values.begin(), mid, values.end());
  if (n % 2 == 1) return *mid;
  // Nothing before mid is larger than *mid, so the largest value there is the lower middle: 2 for
  // {4, 1, 3, 2}.
  double below = *std::max_element(values.begin(), mid);
  return (below + *mid) / 2;
}

}  // namespace stewdesk::audit
