#include "internal/audit/decoded_replay.h"

#include <gtest/gtest.h>

#include "tools/testsupport/audit_frames.h"

namespace stewdesk::audit {
namespace {

using testing::Car;
using testing::Frame;

TEST(BuildDLatBaseline, WhichSamplesCount) {
  auto pit = Car(5, 15000, 50);
  pit.PitLimiter = true;
  auto invalid = Car(6, 15000, 50);
  invalid.IsValid = false;
  std::vector<replay::FrameData> frames = {
      // Bin 0: exactly three fast samples, one of them at exactly 450,000.
      Frame(0, {Car(1, 100, 1.0), Car(2, 200, 3.0), Car(3, 14999, 2.0, 450000)}),
      // Bin 1: two counted samples, plus ones that never count.
      Frame(1, {Car(1, 15000, 7.0), Car(2, 29999, 9.0), Car(0, 15000, 50), pit, invalid,
                Car(7, 15000, 50, 449999)}),
      // Bin 2: four samples, even count.
      Frame(2, {Car(1, 30000, 1.0), Car(2, 30000, 2.0), Car(3, 30000, 4.0), Car(4, 30000, 8.0)}),
  };
  auto b = buildDLatBaseline(frames, kDLongBinSize, kBaselineMinRawSpeed);
  EXPECT_EQ(b, (std::map<int, double>{{0, 2.0}, {2, 3.0}}));
}

TEST(RelativeDLat, FallsBackToNeighbouringBins) {
  DecodedReplay d;
  d.DLatBaseline = {{2, 1.5}, {4, -2.0}};
  struct Case {
    int64_t dlong;
    std::optional<double> want;
  };
  const Case cases[] = {
      {30000, 8.5},           // bin 2 itself
      {45000, 8.5},           // bin 3: below first, bin 2
      {15000, 8.5},           // bin 1: bin 0 missing, then bin 2 above
      {60000, 12.0},          // bin 4
      {90000, std::nullopt},  // bin 6: 6, 5 and 7 missing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dlong);
    EXPECT_EQ(RelativeDLat(d, Car(1, c.dlong, 10.0)), c.want);
  }
  d.DLatBaseline.clear();
  EXPECT_EQ(RelativeDLat(d, Car(1, 30000, 10.0)), std::nullopt);
}

}  // namespace
}  // namespace stewdesk::audit
