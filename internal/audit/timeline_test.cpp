/*
 * Checks which frames TimelineSeries picks and what a point holds, the latter through the JSON so
 * that left-out keys are covered too. The replays are built in memory, with replay lengths chosen
 * around the point where the step changes.
 */
#include "internal/audit/timeline.h"

#include <gtest/gtest.h>

#include "internal/base/json.h"
#include "tools/testsupport/audit_frames.h"

namespace stewdesk::audit {
namespace {

using testing::Car;
using testing::Frame;

TEST(TimelineSeries, Sampling) {
  struct Case {
    int frames;
    size_t points;
    int secondFrame;
  };
  // For 520 frames the step is 520 / 260 = 2: frames 0, 2, ..., 518 make 260 points and the last
  // frame, 519, is added.
  const Case cases[] = {
      {26, 26, 1},     // step 1: every frame
      {519, 519, 1},   // still step 1
      {520, 261, 2},   // step 2, and the odd last frame 519
      {1000, 334, 3},  // every third; the last, 999, is one of them
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    DecodedReplay d = testing::EmptyReplay(c.frames);
    auto pts = TimelineSeries(&d, std::nullopt);
    // Must hold before pts[1] and pts.back() are read.
    ASSERT_EQ(pts.size(), c.points);
    EXPECT_EQ(pts[1].Frame, c.secondFrame);
    EXPECT_EQ(pts.back().Frame, c.frames - 1);
  }
  EXPECT_TRUE(TimelineSeries(nullptr, 3).empty());
  DecodedReplay none;
  EXPECT_TRUE(TimelineSeries(&none, 3).empty());
}

TEST(TimelineSeries, PointValues) {
  DecodedReplay d;
  auto braking = Car(4, 16000, 2.375, 472500);  // 10 m/s = 36 km/h
  braking.Brakelight = true;
  // The focal car comes second, so taking the first car of the frame would give the wrong values.
  d.Frames.push_back(Frame(0, {Car(3, 0, 0), braking}));
  d.Frames.push_back(Frame(1, {Car(3, 0, 0)}));  // focal car absent
  d.Frames[0].PlayerCarState = replay::PlayerCarState{};
  d.Frames[0].PlayerCarState->Vel = {3, 4, 0};  // 5 m/s = 18 km/h
  d.Frames[0].PlayerCarInputs = replay::PlayerCarInputs{};
  // Rounds to 1.00 and is therefore written as 1.
  d.Frames[0].PlayerCarInputs->Throttle = 0.996;
  d.Frames[0].PlayerCarInputs->Brake = 0;
  d.Frames[0].PlayerCarInputs->SteerAng = -1.234;
  // 2.375 - 0.25 is exactly 2.125 in binary, a true tie; rounding ties to even would give 2.12.
  d.DLatBaseline = {{1, 0.25}};  // 2.125 rounds away from zero

  auto pts = TimelineSeries(&d, 4);
  ASSERT_EQ(pts.size(), 2u);
  // Frame 1 has neither player data nor the focal car, so only its number and time remain: 1/60 s,
  // rounded to 0.02.
  EXPECT_EQ(
      base::MarshalCompactLine(TimelineJson(pts)),
      R"([{"frame":0,"time_sec":0,"protester_kph":18,"throttle":1,"brake":0,"steer_rad":-1.23,)"
      R"("focal_kph":36,"focal_dlat_rel":2.13,"focal_brakelight":true},)"
      R"({"frame":1,"time_sec":0.02}])"
      "\n");
}

}  // namespace
}  // namespace stewdesk::audit
