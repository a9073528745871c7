/*
 * Fills packed cars with random bits and compares what FrameSamples makes of them, field by field,
 * with the reader's own conversion to CarState.
 */
#include "internal/audit/car_sample.h"

#include <gtest/gtest.h>

#include <random>

namespace stewdesk::audit {
namespace {

// The table-driven fast path must read exactly what the reader decodes.
TEST(FrameSamples, PackedCarsMatchTheReadersDecoding) {
  // The fixed seed gives the same cars on every run, so a failing index can be reproduced.
  std::mt19937 rng(7);
  replay::FrameData f;
  for (int i = 0; i < 2000; ++i) {
    replay::PackedCar p;
    for (auto& w : p.W) w = rng();
    f.RemoteCars.push_back(p);
  }
  std::vector<CarSample> got;
  FrameSamples(f, got);
  ASSERT_EQ(got.size(), f.RemoteCars.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    // The assignment to CarState makes the reader decode the record.
    const replay::CarState want = f.RemoteCars[i];
    const CarSample& s = got[i];
    EXPECT_EQ(s.CarIdx, want.CarIdx);
    EXPECT_EQ(s.DLong, want.DLong);
    // Exact equality is intended: the table entries come from the reader's own decoding function.
    EXPECT_EQ(s.DLat, want.DLat);
    EXPECT_EQ(s.Yaw, want.Yaw);
    EXPECT_EQ(s.Roll, want.Roll);
    EXPECT_EQ(s.VxRaw, want.VxRaw);
    EXPECT_EQ(s.VyRaw, want.VyRaw);
    EXPECT_EQ(s.Brakelight, want.Brakelight);
    EXPECT_EQ(s.PitLimiter, want.PitLimiter);
    EXPECT_EQ(s.IsValid, want.IsValid);
    EXPECT_EQ(SampleOf(want).Speed, s.Speed);
  }
}

}  // namespace
}  // namespace stewdesk::audit
