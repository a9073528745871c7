/*
 * Checks exact results of the numeric helpers, chiefly at their edges: frames outside the keys, no
 * clock, exact halves and empty input.
 */
#include "internal/audit/numeric.h"

#include <gtest/gtest.h>

namespace stewdesk::audit {
namespace {

TEST(InterpTime, InterpolatesAndClamps) {
  const std::vector<int> keys = {100, 200, 300};
  const std::map<int, double> st = {{100, 10.0}, {200, 12.0}, {300, 12.5}};
  struct Case {
    int frame;
    double want;
  };
  // Frame 250 lies halfway between 12.0 and 12.5, hence 12.25; 50 and 400 lie outside the keys and
  // take the nearest key's time.
  const Case cases[] = {
      {150, 11.0}, {50, 10.0}, {100, 10.0}, {200, 12.0}, {250, 12.25}, {299, 12.495}, {400, 12.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_DOUBLE_EQ(InterpTime(c.frame, keys, st), c.want);
  }
  // One key: every frame has its time.
  EXPECT_EQ(InterpTime(7, {5}, {{5, 3.25}}), 3.25);
}

TEST(InterpTime, WithoutClockUsesSixtyFramesPerSecond) {
  EXPECT_EQ(InterpTime(90, {}, {}), 1.5);
  EXPECT_EQ(InterpTime(1, {}, {}), 0.02);  // 0.01666.. rounded to 2 decimals
}

TEST(RoundTo, HalvesAwayFromZero) {
  // 2.25 is exact in binary, so this is a true tie: 22.5 rounds to 23.
  EXPECT_EQ(roundTo(1, 2.25), 2.3);
  EXPECT_EQ(roundTo(1, -2.25), -2.3);
  EXPECT_EQ(roundTo(0, 2.5), 3);
  EXPECT_EQ(roundTo(0, -0.5), -1);
  EXPECT_EQ(roundTo(2, 1.005), 1.0);  // 1.005 is stored just below the half
  EXPECT_EQ(roundTo(2, 7.539999), 7.54);
}

TEST(Median, OddEvenEmpty) {
  // Unsorted input, whose middle values 2 and 3 average to 2.5.
  EXPECT_EQ(median({4, 1, 3, 2}), 2.5);
  EXPECT_EQ(median({5, -1, 3}), 3);
  EXPECT_EQ(median({}), 0);
}

}  // namespace
}  // namespace stewdesk::audit
