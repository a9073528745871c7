// Detector rules on replays built in code, where every threshold can be
// hit exactly: for each detector a case that must fire and near misses
// that must not.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "internal/audit/finding.h"
#include "internal/audit/numeric.h"
#include "internal/base/json.h"
#include "tools/testsupport/audit_frames.h"

namespace stewdesk::audit {
namespace {

using testing::Car;

constexpr double kPi = std::numbers::pi;

// A scene: per frame the list of remote cars. Cars drive 10,000 DLong
// units per frame from their start unless a test changes them.
struct Scene {
  std::vector<std::vector<replay::CarState>> frames;

  explicit Scene(int n) : frames(static_cast<size_t>(n)) {}

  // Car idx in every frame, starting at dlong, on lateral offset dlat.
  Scene& Drive(int idx, int64_t dlong, double dlat = 0, int64_t vx = 600000) {
    for (size_t i = 0; i < frames.size(); ++i) {
      frames[i].push_back(Car(idx, dlong + 10000 * static_cast<int64_t>(i), dlat, vx));
    }
    return *this;
  }
  replay::CarState& At(int frame, int idx) {
    for (auto& c : frames[static_cast<size_t>(frame)]) {
      if (c.CarIdx == idx) return c;
    }
    ADD_FAILURE() << "no car " << idx << " in frame " << frame;
    return frames[0][0];
  }
  DecodedReplay Replay() const {
    DecodedReplay d;
    for (size_t i = 0; i < frames.size(); ++i) {
      d.Frames.push_back(testing::Frame(static_cast<int64_t>(i), frames[i]));
    }
    return d;
  }
};

std::vector<Finding> detect(const Scene& s, const char* only) {
  DecodedReplay d = s.Replay();
  std::vector<Finding> out;
  for (auto& f : DetectV2Findings(d)) {
    if (f.Detector == only) out.push_back(std::move(f));
  }
  return out;
}

std::vector<int> framesOf(const std::vector<Finding>& fs) {
  std::vector<int> v;
  for (const auto& f : fs) v.push_back(f.Frame);
  return v;
}

TEST(SpinV2, NeedsThreeFramesAndAnEnd) {
  auto spinning = [](int frames, int total) {
    Scene s(total);
    s.Drive(3, 1000000);
    for (int i = 0; i <= frames; ++i) s.At(10 + i, 3).Yaw = 0.15 * i;  // 10 holds the start
    for (int i = 11 + frames; i < total; ++i) s.At(i, 3).Yaw = 0.15 * frames;
    return detect(s, kSpinV2);
  };
  EXPECT_TRUE(spinning(2, 40).empty());
  auto three = spinning(3, 40);
  ASSERT_EQ(three.size(), 1u);
  EXPECT_EQ(three[0].Frame, 11);
  EXPECT_EQ(three[0].CarIdx, 3);
  EXPECT_EQ(three[0].Severity, 0.9);
  EXPECT_EQ(three[0].Description, "spin: 516 deg/s over 3f");
  EXPECT_EQ(base::MarshalCompactLine(FindingJson(three[0])),
            R"({"detector":"spin_v2","frame":11,"session_time":0.18,"car_idx":3,"severity":0.9,)"
            R"("description":"spin: 516 deg/s over 3f",)"
            R"("evidence":{"duration_frames":3,"peak_deg_per_sec":515.7}})"
            "\n");
  // Still spinning at the car's last observation: dropped.
  EXPECT_TRUE(spinning(3, 14).empty());
}

TEST(SpinV2, YawIsComparedAcrossTheWrap) {
  Scene s(20);
  s.Drive(3, 1000000);
  for (int i = 0; i < 20; ++i) s.At(i, 3).Yaw = (i % 2 ? 3.1 : -3.1);  // 0.083 rad apart
  EXPECT_TRUE(detect(s, kSpinV2).empty());
}

TEST(SpinV2, SlowCarsAndPitLaneDoNotSpin) {
  Scene slow(20);
  slow.Drive(3, 1000000, 0, 120000);  // not above 120,000
  for (int i = 0; i < 20; ++i) slow.At(i, 3).Yaw = 0.2 * i;
  EXPECT_TRUE(detect(slow, kSpinV2).empty());

  Scene pit(20);
  pit.Drive(3, 1000000);
  for (int i = 0; i < 20; ++i) pit.At(i, 3).Yaw = i < 10 ? 0.2 * i : 2.0;
  pit.At(6, 3).PitLimiter = true;  // ends the run of frames 1..5 without a finding
  auto fs = detect(pit, kSpinV2);
  ASSERT_EQ(fs.size(), 1u);
  EXPECT_EQ(fs[0].Frame, 7);  // the run 7..9 (frame 7 compares with frame 6)
}

TEST(SuddenDecelV2, RunsOfTwoOrMore) {
  auto decel = [](int frames, bool brakeBefore) {
    Scene s(30);
    s.Drive(2, 2000000, 0, 1000000);
    s.At(9, 2).Brakelight = brakeBefore;
    for (int i = 1; i <= frames; ++i) s.At(9 + i, 2).VxRaw = 1000000 - 130000 * i;
    for (int i = 10 + frames; i < 30; ++i) s.At(i, 2).VxRaw = 1000000 - 130000 * frames;
    return detect(s, kSuddenDecelV2);
  };
  EXPECT_TRUE(decel(1, false).empty());
  auto two = decel(2, false);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].Frame, 10);
  EXPECT_EQ(two[0].Severity, roundTo(2, 2 * (130000.0 / 120000) * 1.4));
  EXPECT_EQ(two[0].Description, "sudden decel 130000 raw/f for 2f (NOT braking)");
  EXPECT_EQ(std::get<double>(two[0].Evidence.at("peak_decel_raw")), 130000);
  EXPECT_EQ(std::get<bool>(two[0].Evidence.at("was_braking")), false);
  auto braking = decel(3, true);
  ASSERT_EQ(braking.size(), 1u);
  EXPECT_EQ(braking[0].Severity, roundTo(2, 3 * (130000.0 / 120000) * 0.8));
  EXPECT_EQ(braking[0].Description, "sudden decel 130000 raw/f for 3f (braking)");
}

TEST(ExtremeOfftrackJump, CrossingsLatchAndJumps) {
  Scene cross(10);
  cross.Drive(4, 16700000);  // wraps past the line: 16,710,000 -> 50,000
  for (int i = 4; i < 10; ++i) {
    cross.At(i, 4).DLong = 50000 + 10000 * (i - 4);
    cross.At(i, 4).DLat = 90;  // even with a big lateral change
  }
  EXPECT_TRUE(detect(cross, kExtremeOfftrackJump).empty());

  Scene back(20);
  back.Drive(4, 9000000);
  for (int i = 5; i < 8; ++i) {  // three jump observations: 4->5, 5->6, 6->7
    back.At(i, 4).DLong = i % 2 ? 7000000 : 8000000;
    back.At(i, 4).DLat = i % 2 ? 100 : -100;
  }
  auto fs = detect(back, kExtremeOfftrackJump);
  // 4->5 opens the latch; 7->8 jumps back after the latch stayed set.
  ASSERT_EQ(framesOf(fs), (std::vector<int>{5}));
  EXPECT_EQ(fs[0].Description,
            "track-projection jump dlong 9040000->7000000 (deep off-track excursion)");
  EXPECT_EQ(std::get<int64_t>(fs[0].Evidence.at("prev_dlong")), 9040000);

  Scene narrow(10);
  narrow.Drive(4, 9000000);
  narrow.At(5, 4).DLong = 7000000;
  narrow.At(5, 4).DLat = 80;  // not more than 80
  EXPECT_TRUE(detect(narrow, kExtremeOfftrackJump).empty());
}

// Car 5 runs 40 m off a baseline of 0 for `off` frames from frame 40 and
// comes back to 20 m; cars 1-3 build the baseline far away.
Scene rejoinScene(double peak, int off) {
  Scene s(120);
  s.Drive(5, 5000000);
  for (int idx : {1, 2, 3}) s.Drive(idx, 5000000 - 20000000);  // never near car 5
  for (auto& f : s.frames) {
    for (auto& c : f) {
      if (c.CarIdx != 5) c.DLong = (c.DLong % (1 << 24) + (1 << 24)) % (1 << 24);
    }
  }
  for (int i = 40; i < 40 + off; ++i) s.At(i, 5).DLat = i == 45 ? peak : 40;
  s.At(40 + off, 5).DLat = 20;
  return s;
}

DecodedReplay withFlatBaseline(const Scene& s) {
  DecodedReplay d = s.Replay();
  for (int b = 0; b < (1 << 24) / kDLongBinSize + 1; ++b) d.DLatBaseline[b] = 0;
  return d;
}

std::vector<Finding> rejoins(const DecodedReplay& d) {
  std::vector<Finding> out;
  for (auto& f : DetectV2Findings(d)) {
    if (f.Detector == kUnsafeRejoinV2) out.push_back(f);
  }
  return out;
}

TEST(UnsafeRejoinV2, PeakBrakesAndNearbyCars) {
  EXPECT_TRUE(rejoins(withFlatBaseline(rejoinScene(40, 25))).empty());  // peak below 45
  EXPECT_TRUE(rejoins(withFlatBaseline(rejoinScene(50, 19))).empty());  // fewer than 20 off

  auto fs = rejoins(withFlatBaseline(rejoinScene(45, 25)));
  ASSERT_EQ(fs.size(), 1u);
  EXPECT_EQ(fs[0].Frame, 65);
  EXPECT_EQ(fs[0].OtherCarIdx, std::nullopt);
  EXPECT_EQ(fs[0].Severity, roundTo(2, 1 * (45.0 / 40) * 1.3));
  EXPECT_EQ(fs[0].Description, "rejoin from 45.0 rel-m off baseline, braked 0/25f, 0 cars nearby");
  EXPECT_EQ(std::get<std::vector<int64_t>>(fs[0].Evidence.at("nearby_cars")).size(), 0u);
  EXPECT_NE(base::MarshalCompactLine(FindingJson(fs[0])).find(R"("nearby_cars":null)"),
            std::string::npos);

  // One car within 35,000 DLong at the rejoin frame: emitted whatever the
  // peak, with that car; braking in the window halves the weight.
  Scene near = rejoinScene(40, 25);
  near.At(65, 1).DLong = near.At(65, 5).DLong - 34999;
  near.At(50, 5).Brakelight = true;
  auto withCar = rejoins(withFlatBaseline(near));
  ASSERT_EQ(withCar.size(), 1u);
  EXPECT_EQ(withCar[0].OtherCarIdx, 1);
  EXPECT_EQ(withCar[0].Severity, roundTo(2, 1.7 * (40.0 / 40) * 0.5));
  EXPECT_EQ(withCar[0].Description,
            "rejoin from 40.0 rel-m off baseline, braked 1/25f, 1 cars nearby");

  // The pit lane during the excursion resets the run.
  Scene pit = rejoinScene(60, 25);
  pit.At(50, 5).PitLimiter = true;
  EXPECT_TRUE(rejoins(withFlatBaseline(pit)).empty());

  // Without a baseline there is no relative offset and no rejoin.
  EXPECT_TRUE(detect(rejoinScene(60, 25), kUnsafeRejoinV2).empty());
}

// Car 10 at DLong 5,000,000 heading `yaw`; `pack` other cars around it
// heading 0.
Scene packScene(int pack, double yaw, int frames = 1) {
  Scene s(frames);
  s.Drive(10, 5000000);
  for (int k = 0; k < pack; ++k) s.Drive(11 + k, 5000000 - 16000 + 8000 * k);
  for (int i = 0; i < frames; ++i) s.At(i, 10).Yaw = yaw;
  return s;
}

TEST(WrongDirectionV2, AgainstACoherentPack) {
  EXPECT_TRUE(detect(packScene(2, kPi), kWrongDirectionV2).empty());  // 3 moving cars
  auto one = detect(packScene(3, kPi), kWrongDirectionV2);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].CarIdx, 10);
  EXPECT_EQ(one[0].Severity, 6);
  EXPECT_EQ(one[0].Description, "heading +180 deg off coherent pack (R=1.00, n=3)");
  EXPECT_TRUE(detect(packScene(3, 1.35), kWrongDirectionV2).empty());
  auto turned = detect(packScene(4, -1.4), kWrongDirectionV2);
  ASSERT_EQ(turned.size(), 1u);
  EXPECT_EQ(turned[0].Description, "heading -80 deg off coherent pack (R=1.00, n=4)");

  // 5-car pack, 100 frames: one finding per 30-frame bucket.
  EXPECT_EQ(framesOf(detect(packScene(5, kPi, 100), kWrongDirectionV2)),
            (std::vector<int>{0, 30, 60, 90}));
}

TEST(ProximityV2, SideBySide) {
  Scene s(100);
  s.Drive(9, 3001000, 1.0);
  s.Drive(4, 3000000, 3.0);  // further back, listed second
  auto fs = detect(s, kProximityV2);
  EXPECT_EQ(framesOf(fs), (std::vector<int>{0, 15, 30, 45, 60, 75, 90}));
  for (const auto& f : fs) {
    EXPECT_EQ(f.CarIdx, 4);
    EXPECT_EQ(f.OtherCarIdx, 9);
  }
  EXPECT_EQ(fs[0].Severity, roundTo(2, 8 * (1800.0 / 2800) / 10 * 9));
  EXPECT_EQ(fs[0].Description, "close proximity dlong=1000, dlat=2.0");

  Scene apart(5);
  apart.Drive(9, 3002801, 1.0).Drive(4, 3000000, 1.0);  // 2,801 along
  EXPECT_TRUE(detect(apart, kProximityV2).empty());
  Scene wide(5);
  wide.Drive(9, 3000100, 10.0).Drive(4, 3000000, 0.0);  // 10 m across
  EXPECT_TRUE(detect(wide, kProximityV2).empty());
  Scene slow(5);
  slow.Drive(9, 3000100, 1.0, 120000).Drive(4, 3000000, 0.0, 120000);
  EXPECT_TRUE(detect(slow, kProximityV2).empty());
  Scene touching(1);
  touching.Drive(9, 3002799, 0).Drive(4, 3000000, 0);  // severity floor 1
  ASSERT_EQ(detect(touching, kProximityV2).size(), 1u);
  EXPECT_EQ(detect(touching, kProximityV2)[0].Severity, 1);
}

TEST(RollAnomalyV2, ImpulseAfterCalm) {
  Scene s(20);
  s.Drive(7, 1000000);
  s.At(10, 7).Roll = 0.2;
  s.At(11, 7).Roll = 0.5;  // a step of 0.3, but right after one of 0.2: not calm
  for (int i = 12; i < 20; ++i) s.At(i, 7).Roll = 0.5;
  auto fs = detect(s, kRollAnomalyV2);
  ASSERT_EQ(framesOf(fs), (std::vector<int>{10}));
  EXPECT_EQ(fs[0].Severity, 2.4);
  EXPECT_EQ(fs[0].Description, "sudden roll impulse 11.5 deg/f");
}

TEST(RollAnomalyV2, RollJitterAcrossPiIsNoImpulse) {
  // A car on its roof: roll flips between +3.1 and -3.1 (0.083 rad apart
  // across the wrap), with a calm frame before every flip.
  Scene s(30);
  s.Drive(7, 1000000);
  for (int i = 0; i < 30; ++i) s.At(i, 7).Roll = (i / 2) % 2 ? 3.1 : -3.1;
  EXPECT_TRUE(detect(s, kRollAnomalyV2).empty());
}

// The protester (car 20) with the given speeds (km/h) per frame and
// optional brake inputs and yaw rates.
DecodedReplay playerReplay(const std::vector<double>& kph, const std::vector<double>& brake = {},
                           const std::vector<double>& yawRate = {}) {
  DecodedReplay d = testing::EmptyReplay(static_cast<int>(kph.size()));
  d.ProtesterCarIdx = 20;
  for (size_t i = 0; i < kph.size(); ++i) {
    if (kph[i] < 0) continue;  // no player state in this frame
    replay::PlayerCarState s;
    s.Vel = {kph[i] / 3.6, 0, 0};
    if (i < yawRate.size()) s.AngVel = {0, 0, yawRate[i]};
    d.Frames[i].PlayerCarState = s;
    if (i < brake.size()) {
      d.Frames[i].PlayerCarInputs = replay::PlayerCarInputs{};
      d.Frames[i].PlayerCarInputs->Brake = brake[i];
    }
  }
  return d;
}

TEST(PlayerDetectors, ImpactBrakeAndSpin) {
  std::vector<double> kph(200, 100);
  kph[50] = 80;  // -20 km/h
  kph[60] = 60;  // within 30 frames of the last impact
  for (int i = 61; i < 200; ++i) kph[i] = 60;
  kph[100] = 40;
  std::vector<double> brake(200, 0);
  for (int i = 120; i < 200; ++i) brake[i] = 0.9;
  std::vector<double> yaw(200, 0);
  for (int i = 150; i < 158; ++i) yaw[i] = 2.0;  // 8 frames
  yaw[153] = 2.2;
  auto fs = DetectV2Findings(playerReplay(kph, brake, yaw));
  ASSERT_EQ(fs.size(), 4u);
  EXPECT_EQ(fs[0].Detector, kPlayerImpactDecel);
  EXPECT_EQ(fs[0].Frame, 50);
  EXPECT_EQ(fs[0].CarIdx, 20);
  EXPECT_EQ(fs[0].Severity, 5);
  EXPECT_EQ(fs[0].Description, "protester speed shock 100.0->80.0 kph in 1f");
  EXPECT_EQ(fs[1].Frame, 100);
  EXPECT_EQ(fs[2].Detector, kPlayerHardBrake);
  EXPECT_EQ(fs[2].Frame, 120);
  EXPECT_EQ(fs[2].Description, "protester emergency brake (0.90) at 60 kph");
  EXPECT_EQ(fs[3].Detector, kPlayerSpin);
  EXPECT_EQ(fs[3].Frame, 150);
  EXPECT_EQ(fs[3].Severity, 5.5);
  EXPECT_EQ(fs[3].Description, "protester yaw impulse 126 deg/s for 8f");

  for (int i = 150; i < 158; ++i) yaw[i] = 2.0;
  yaw[157] = 0;  // 7 frames
  EXPECT_EQ(DetectV2Findings(playerReplay(kph, brake, yaw)).size(), 3u);
}

TEST(PlayerDetectors, NeedProtesterAndState) {
  std::vector<double> kph(100, 100);
  kph[50] = 50;
  auto d = playerReplay(kph);
  d.ProtesterCarIdx.reset();
  EXPECT_TRUE(DetectV2Findings(d).empty());
  kph[49] = -1;  // no state in the frame before the drop
  EXPECT_TRUE(DetectV2Findings(playerReplay(kph)).empty());
}

TEST(DetectV2Findings, OrderWithinAFrame) {
  // At frame 10: roll impulses of cars 7 and 2 (listed in that order) and
  // the first proximity of cars 3 and 4. Proximity (stage 4) comes before
  // roll (stage 5); within a per-car stage, car 2 before car 7.
  Scene s(12);
  s.Drive(7, 1000000).Drive(2, 6000000).Drive(3, 9000000, 0).Drive(4, 12000000, 1);
  s.At(10, 4).DLong = s.At(10, 3).DLong + 500;
  s.At(10, 7).Roll = 0.3;
  s.At(10, 2).Roll = 0.3;
  auto fs = DetectV2Findings(s.Replay());
  std::vector<std::string> at10;
  for (const auto& f : fs) {
    if (f.Frame == 10) at10.push_back(f.Detector + ":" + std::to_string(f.CarIdx));
  }
  EXPECT_EQ(at10,
            (std::vector<std::string>{"proximity_v2:3", "roll_anomaly_v2:2", "roll_anomaly_v2:7"}));
}

}  // namespace
}  // namespace stewdesk::audit
