#include "internal/audit/rank_selector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace stewdesk::audit {
namespace {

size_t p95(size_t n) { return static_cast<size_t>(0.95 * static_cast<double>(n - 1)); }

// Runs the selector to the end, the values split over three threads'
// passes as the audit splits its frames.
std::pair<double, double> select(const std::vector<double>& values) {
  RankSelector s(p95);
  while (!s.Done()) {
    std::vector<RankSelector::Pass> passes;
    for (int t = 0; t < 3; ++t) passes.push_back(s.NewPass());
    for (size_t i = 0; i < values.size(); ++i) s.Add(passes[i % 3], values[i]);
    s.Finish(passes);
  }
  return {s.Value(), s.Max()};
}

// The element sorting would put at the rank, for spread values, for
// hundreds of thousands of values crowded into one narrow band (more
// passes that settle further bits), for many equal values and for a band
// beside many spread values; no values at all give 0.
TEST(RankSelector, FindsTheSortedElement) {
  std::mt19937_64 rng(3);
  std::vector<double> spread(5000);
  for (auto& v : spread) v = std::uniform_real_distribution<double>(0, 300)(rng);
  std::vector<double> crowded(400000);
  for (auto& v : crowded) v = 4.0 + std::uniform_real_distribution<double>(0, 1e-9)(rng);
  crowded[17] = 250;
  std::vector<double> equal(200000, 0.4);
  equal.push_back(0);
  // The rank inside a band too full for the fixed candidate limit but
  // small beside all the values: its candidates are kept after one pass.
  std::vector<double> band(900000);
  for (auto& v : band) v = std::uniform_real_distribution<double>(0, 1)(rng);
  for (int i = 0; i < 100000; ++i) band.push_back(4.0 + std::uniform_real_distribution<double>(0, 1e-3)(rng));
  std::shuffle(band.begin(), band.end(), rng);
  const std::vector<double>* cases[] = {&spread, &crowded, &equal, &band};
  for (const auto* values : cases) {
    std::vector<double> sorted = *values;
    std::sort(sorted.begin(), sorted.end());
    auto [value, max] = select(*values);
    EXPECT_EQ(value, sorted[p95(sorted.size())]);
    EXPECT_EQ(max, sorted.back());
  }
  EXPECT_EQ(select({}), std::make_pair(0.0, 0.0));
}

}  // namespace
}  // namespace stewdesk::audit
