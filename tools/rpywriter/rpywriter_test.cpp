/*
 * Tests the writer by decoding its bytes with the replay reader and comparing the result with the
 * scenario or with the simulated truth. Event tests build a short replay around one event, pull
 * out one car's frames as a series and check the frames just before, during and after it. The
 * thresholds lie between ordinary driving and the event's size, so noise does not decide the
 * outcome. The last tests cover the float encoding, the parsing of event and pit lists, and the
 * built program's output and exit codes.
 */
#include "tools/rpywriter/rpywriter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "internal/replay/replay.h"
#include "tools/rpywriter/bit_writer.h"
#include "tools/rpywriter/cli.h"
#include "tools/testsupport/process.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::rpywriter {
namespace {

using replay::CarState;
using replay::FrameData;
using replay::kPi;

struct Decoded {
  replay::ReplayInfo info;
  std::vector<FrameData> frames;
};

Decoded decode(const std::string& bytes) {
  auto info = replay::ParseReplayBytes("1000001_synthetic.rpy", bytes);
  // EXPECT is used because ASSERT needs a function returning void. A failed parse therefore
  // returns an empty Decoded, and callers must assert sizes before they index.
  EXPECT_TRUE(info) << info.error().message;
  if (!info) return {};
  auto schema = replay::FindLocalSchema(bytes);
  return {*info, replay::DecodeFrames(bytes, info->PTPROffset, info->SRPROffset, schema)};
}

// Largest error of the variable-length float form for a value.
double floatTolerance(double v, int bias, int mantBits) {
  // Below 2^(bias+1) the tolerance is a fixed step. Above it the relative precision improves with
  // the exponent until mantBits is reached: for 47.123 with bias -7 and 16 bits, ilogb is 5, e is
  // 12 and the tolerance is 47.123 / 4096, about 0.0115.
  if (std::fabs(v) < std::ldexp(1.0, bias + 1)) return std::ldexp(1.0, bias + 1);
  const int e = std::ilogb(v) - bias;
  return std::fabs(v) * std::ldexp(1.0, -std::min(e, mantBits));
}

// Integers and flags must survive exactly; quantized fields get a tolerance each.
void expectCarNear(const CarState& got, const CarState& want) {
  SCOPED_TRACE("car " + std::to_string(want.CarIdx));
  EXPECT_EQ(got.CarIdx, want.CarIdx);
  EXPECT_EQ(got.DLong, want.DLong);
  EXPECT_NEAR(got.DLat, want.DLat, 1e-3);
  EXPECT_NEAR(got.Alt, want.Alt, 2e-3);
  // The remainder folds the difference into -pi..pi, so headings just either side of a full turn
  // count as close.
  EXPECT_NEAR(std::remainder(got.Yaw - want.Yaw, 2 * kPi), 0, 1e-4);
  EXPECT_NEAR(got.Pitch, want.Pitch, 1e-3);
  EXPECT_NEAR(got.Roll, want.Roll, 2e-3);
  EXPECT_EQ(got.VxRaw, want.VxRaw);
  EXPECT_EQ(got.VyRaw, want.VyRaw);
  EXPECT_EQ(got.AngVelRaw, want.AngVelRaw);
  EXPECT_NEAR(got.SteerAng, want.SteerAng, 0.01);
  EXPECT_NEAR(got.EngRPM, want.EngRPM, 5);
  EXPECT_NEAR(got.EngPower, want.EngPower, 0.02);
  EXPECT_EQ(got.Gear, want.Gear);
  EXPECT_EQ(got.Brakelight, want.Brakelight);
  EXPECT_EQ(got.PitLimiter, want.PitLimiter);
  EXPECT_EQ(got.IsValid, want.IsValid);
}

Scenario smallScenario() {
  Scenario sc;
  sc.Cars = 5;
  sc.Seconds = 4;
  sc.Seed = 99;
  // Two names for five cars leave cars 3 to 5 with generated ones. The second name holds a
  // two-byte UTF-8 letter, which must come through unchanged.
  sc.Names = {"Ana Lima", "Bo \xC3\x98stergaard"};
  sc.PlayerCarIdx = 2;
  // Customer ids run upward from car 1, so car 2 has FirstCustID + 1. The two player fields must
  // be changed together.
  sc.PlayerCustID = sc.FirstCustID + 1;
  sc.Spectator = true;
  sc.KeyframeEvery = 100;
  // Car 4 is in the pits for frames 30 to 149, all inside the 240 frames of the replay.
  sc.PitStops = {{4, 30, 120}};
  sc.Events = {{EventKind::kSpin, 3, 60}, {EventKind::kPlayerYawImpulse, 0, 150}};
  return sc;
}

TEST(WriteReplay, HeaderAndRosterRoundTrip) {
  const Scenario sc = smallScenario();
  const Decoded d = decode(WriteReplay(sc));
  const replay::ReplayInfo& info = d.info;
  EXPECT_EQ(info.UserID, sc.PlayerCustID);
  EXPECT_EQ(info.UserName, sc.UserName);
  EXPECT_EQ(info.Timestamp, sc.Timestamp);
  EXPECT_EQ(info.SessionID, sc.SessionID);
  EXPECT_EQ(info.TrackLayout, sc.Track);
  EXPECT_EQ(info.Server, sc.Server);
  EXPECT_EQ(info.SessionPhases, sc.SessionPhases);
  EXPECT_EQ(info.Assets, sc.Assets);
  EXPECT_EQ(info.QuickEntries.size(), 5u);
  ASSERT_EQ(info.Drivers.size(), 7u);  // pace car, 5 cars, spectator
  EXPECT_TRUE(info.Drivers[0].IsPaceCar());
  EXPECT_EQ(info.Drivers[0].CarIdx, 0);
  EXPECT_FALSE(info.Drivers[0].CarPath.empty());
  EXPECT_EQ(info.Drivers[1].Name, "Ana Lima");
  EXPECT_EQ(info.Drivers[2].Name, "Bo \xC3\x98stergaard");
  EXPECT_EQ(info.Drivers[2].CustID, sc.PlayerCustID);
  EXPECT_FALSE(info.Drivers[3].Name.empty());
  EXPECT_TRUE(info.Drivers[6].IsSpectator());
  for (const auto& drv : info.Drivers) {
    if (drv.IsPaceCar() || drv.IsSpectator()) continue;
    EXPECT_FALSE(drv.CarPath.empty()) << drv.Name;
    EXPECT_FALSE(drv.AbbrevName.empty()) << drv.Name;
    EXPECT_GT(drv.CarNumber, 0);
  }
  EXPECT_EQ(info.VersKeyframes, 3);  // before frames 0, 100 and 200 of 240
  // The 16 is the default StreamPad, which this scenario keeps; another pad would need another
  // number here.
  EXPECT_EQ(info.PTPRDataSize, info.SRPROffset - info.PTPROffset - 16);
}

TEST(WriteReplay, FramesDecodeBackToTheScenario) {
  struct Variant {
    const char* name;
    int pad;
    bool schema, skipEntries;
  };
  for (const Variant v : {Variant{"pad 16, schema with entries to skip", 16, true, true},
                          Variant{"pad 12, schema with the frame only", 12, true, false},
                          Variant{"no schema", 16, false, false}}) {
    SCOPED_TRACE(v.name);
    Scenario sc = smallScenario();
    sc.StreamPad = v.pad;
    sc.Schema = v.schema;
    sc.SchemaSkipEntries = v.skipEntries;
    // WriteReplay is called separately below, so this comparison relies on the simulation giving
    // the same frames for the same scenario.
    const std::vector<TruthFrame> truth = Simulate(sc);
    const Decoded d = decode(WriteReplay(sc));
    ASSERT_EQ(truth.size(), 240u);
    ASSERT_EQ(d.frames.size(), truth.size());
    EXPECT_EQ(d.frames[0].Offset, d.info.PTPROffset + v.pad + 16);  // after the first keyframe
    for (size_t f = 0; f < truth.size(); f++) {
      SCOPED_TRACE("frame " + std::to_string(f));
      const FrameData& got = d.frames[f];
      const TruthFrame& want = truth[f];
      ASSERT_EQ(got.FrameIndex, static_cast<int64_t>(f));
      // An ASSERT, since the loop below indexes both lists by the same k.
      ASSERT_EQ(got.RemoteCars.size(), want.Cars.size());
      for (size_t k = 0; k < want.Cars.size(); k++) expectCarNear(got.RemoteCars[k], want.Cars[k]);

      ASSERT_TRUE(got.PlayerCarInputs);
      EXPECT_EQ(got.PlayerCarInputs->Gear, want.Inputs.Gear);
      EXPECT_NEAR(got.PlayerCarInputs->EngRPM, want.Inputs.EngRPM, 15);
      EXPECT_NEAR(got.PlayerCarInputs->SteerAng, want.Inputs.SteerAng, 0.02);
      EXPECT_NEAR(got.PlayerCarInputs->Throttle, want.Inputs.Throttle, 0.002);
      EXPECT_NEAR(got.PlayerCarInputs->Brake, want.Inputs.Brake, 0.002);

      // Required in the variant without a schema too, so the reference frame must be found either
      // way.
      ASSERT_TRUE(got.PlayerCarState);
      const auto& ps = *got.PlayerCarState;
      for (int i = 0; i < 3; i++) {
        // Each group is checked with its own bias and mantissa width: positions with 23 bits,
        // velocities and orientation with 16.
        EXPECT_NEAR(ps.Pos[i], want.Ref.R[i], floatTolerance(want.Ref.R[i], -11, 23));
        EXPECT_NEAR(ps.Vel[i], want.Ref.V[i], floatTolerance(want.Ref.V[i], -7, 16));
        EXPECT_NEAR(ps.AngVel[i], want.Ref.W[i], floatTolerance(want.Ref.W[i], -7, 16));
      }
      for (int i = 0; i < 4; i++) EXPECT_NEAR(ps.Orient[i], want.Ref.Q[i], floatTolerance(want.Ref.Q[i], -15, 16));
      EXPECT_EQ(ps.SectionIndex, want.Ref.SI);

      // Matches the default SessionTimeEvery of 6: frames 0, 6, 12 and so on carry the time and
      // the others must not.
      ASSERT_EQ(got.SessionTime.has_value(), f % 6 == 0);
      if (got.SessionTime) {
        EXPECT_EQ(got.SessionTime->SessionTimeHundredths, want.Time.SessionTimeHundredths);
        EXPECT_EQ(got.SessionTime->SessionNum, want.Time.SessionNum);
        EXPECT_EQ(got.SessionTime->SessionState, want.Time.SessionState);
      }
    }
  }
}

TEST(WriteReplay, DeterministicForASeed) {
  Scenario a = smallScenario();
  EXPECT_EQ(WriteReplay(a), WriteReplay(a));
  Scenario b = a;
  b.Seed = a.Seed + 1;
  EXPECT_NE(WriteReplay(a), WriteReplay(b));
}

TEST(WriteReplay, CarsLapWithAWrapAtTheLine) {
  Scenario sc;
  sc.Cars = 3;
  sc.Seconds = 120;
  sc.LapMeters = 1500;
  sc.Events.clear();
  const Decoded d = decode(WriteReplay(sc));
  int wraps = 0;
  // -1 marks that there is no earlier frame to compare with.
  int64_t prev = -1;
  for (const FrameData& f : d.frames) {
    const auto packed = f.RemoteCars.Packed();
    const auto car = std::find_if(packed.begin(), packed.end(), [](const replay::PackedCar& p) { return p.CarIdx() == 1; });
    ASSERT_NE(car, packed.end());
    const int64_t dl = car->DLong();
    // Any decrease counts as a wrap, so a car that moved backwards mid-lap would fail the two
    // checks below. At 48 m/s on 1,500 m a frame covers about 9,000 units, so the 100,000 margin
    // spans some 11 frames.
    if (prev >= 0 && dl < prev) {
      wraps++;
      EXPECT_GT(prev, kLapRaw - 100000);
      EXPECT_LT(dl, 100000);
    }
    prev = dl;
  }
  EXPECT_GE(wraps, 3);  // about 48 m/s on a 1.5 km lap for 2 minutes
}

// Per-car decoded series for the event checks.
std::vector<CarState> series(const Decoded& d, int carIdx) {
  // Element i is frame i only while the car is present in every frame; the event tests index the
  // result by frame number on that basis.
  std::vector<CarState> out;
  for (const FrameData& f : d.frames) {
    for (const CarState& c : f.RemoteCars) {
      if (c.CarIdx == carIdx) out.push_back(c);
    }
  }
  return out;
}

// The result is in raw units, 47,250 per m/s, so 120,000 is about 2.5 m/s.
double speed(const CarState& c) { return std::hypot(static_cast<double>(c.VxRaw), static_cast<double>(c.VyRaw)); }

// Twelve seconds give 720 frames, so events starting at frame 300 have room before and after. The
// player is car 1 by default.
Decoded withEvents(std::vector<Event> events, int cars = 8) {
  Scenario sc;
  sc.Cars = cars;
  sc.Seconds = 12;
  sc.Events = std::move(events);
  return decode(WriteReplay(sc));
}

TEST(Events, RemoteCarEventsShowInTheDecodedData) {
  {
    SCOPED_TRACE("spin: 24 frames turning more than 0.14 rad per frame at speed");
    auto s = series(withEvents({{EventKind::kSpin, 3, 120}}), 3);
    int spinning = 0;
    // Covers the 24 default spin frames and six of the recovery. The spin turns 0.3 rad per frame
    // and the recovery 0.05, so only the spin passes 0.14; asking for 20 leaves a slack of four
    // frames.
    for (size_t i = 120; i < 150; i++) {
      const double dyaw = std::fabs(std::remainder(s[i].Yaw - s[i - 1].Yaw, 2 * kPi));
      if (dyaw > 0.14 && speed(s[i]) > 120000) spinning++;
    }
    EXPECT_GE(spinning, 20);
    EXPECT_LT(std::fabs(std::remainder(s[119].Yaw - s[118].Yaw, 2 * kPi)), 0.14);
  }
  for (auto kind : {EventKind::kHardDecelBraking, EventKind::kHardDecelNoBrake}) {
    SCOPED_TRACE("hard deceleration");
    auto s = series(withEvents({{kind, 2, 200}}), 2);
    // The default event loses 200,000 units in each of frames 200 to 203, well past the 120,000
    // limit. The second check makes sure there was enough speed left to lose.
    for (size_t i = 200; i < 204; i++) {
      EXPECT_LT(speed(s[i]) - speed(s[i - 1]), -120000);
      EXPECT_GT(speed(s[i - 1]), 300000);
    }
    EXPECT_GT(speed(s[205]) - speed(s[204]), -120000);
    // Frame 199 is the one before the event, where the light is already on for the braking kind
    // and off for the other.
    EXPECT_EQ(s[199].Brakelight, kind == EventKind::kHardDecelBraking);
  }
  {
    SCOPED_TRACE("projection jump");
    auto s = series(withEvents({{EventKind::kOffTrackJump, 4, 300}}), 4);
    // The default jump of 3,000,000 units holds for frames 300 to 302, so large steps are expected
    // at 300 and again at 303 on the way back, but not at 304.
    EXPECT_GT(std::llabs(s[300].DLong - s[299].DLong), 500000);
    EXPECT_GT(s[300].DLat - s[299].DLat, 80);
    EXPECT_GT(std::llabs(s[303].DLong - s[302].DLong), 500000);
    EXPECT_LT(std::llabs(s[304].DLong - s[303].DLong), 500000);
  }
  {
    SCOPED_TRACE("excursion and rejoin beside another car");
    // The two zeros select the defaults of 30 frames and 50 m, and car 6 is the one that runs
    // behind, so the rejoin falls on frame 330.
    auto d = withEvents({{EventKind::kUnsafeRejoin, 5, 300, 0, 0, 6}});
    auto s = series(d, 5), o = series(d, 6);
    EXPECT_GT(s[310].DLat - s[299].DLat, 45);
    EXPECT_LT(std::fabs(s[330].DLat - s[299].DLat), 5);  // back in one frame at 330
    for (size_t i = 300; i <= 330; i++) EXPECT_FALSE(s[i].Brakelight);
    EXPECT_NEAR(static_cast<double>(s[330].DLong - o[330].DLong), 10000, 50);
  }
  {
    SCOPED_TRACE("against the pack");
    auto d = withEvents({{EventKind::kAgainstPack, 2, 300}});
    const FrameData& f = d.frames[320];
    CarState subject = series(d, 2)[320];
    int pack = 0;
    for (const CarState& c : f.RemoteCars) {
      if (c.CarIdx == 0 || c.CarIdx == 2) continue;
      // The pack runs at most 16,000 units away, so 40,000 takes in all four cars, by default 3 to
      // 6. The count below also needs the remaining cars to be farther off at this frame.
      if (std::llabs(c.DLong - subject.DLong) < 40000) {
        pack++;
        // Opposite headings differ by pi, which leaves about 0.14 rad for noise.
        EXPECT_GT(std::fabs(std::remainder(subject.Yaw - c.Yaw, 2 * kPi)), 3.0);
        EXPECT_GT(speed(c), 150000);
      }
    }
    EXPECT_EQ(pack, 4);
  }
  {
    SCOPED_TRACE("side by side");
    // Car 4 is the default partner, CarIdx + 1, and the duration of 100 replaces the default 60,
    // hence the loop to frame 399.
    auto d = withEvents({{EventKind::kSideBySide, 3, 300, 100}});
    auto a = series(d, 3), b = series(d, 4);
    for (size_t i = 300; i < 400; i++) {
      EXPECT_NEAR(static_cast<double>(b[i].DLong - a[i].DLong), 1000, 5);
      EXPECT_NEAR(b[i].DLat - a[i].DLat, 3, 0.01);
    }
  }
  {
    SCOPED_TRACE("roll impulse");
    auto s = series(withEvents({{EventKind::kRollImpulse, 6, 300}}), 6);
    // The roll steps by 0.3 rad in one frame and then decays over ten, so only the step at 300 may
    // exceed 0.16.
    EXPECT_GT(s[300].Roll - s[299].Roll, 0.16);
    EXPECT_LT(std::fabs(s[299].Roll - s[298].Roll), 0.08);
    EXPECT_LT(std::fabs(s[301].Roll - s[300].Roll), 0.16);
  }
}

// Reads PlayerCarState without a check, so the frame must carry one. The velocity is in m/s, and
// 3.6 turns it into km/h.
double kph(const FrameData& f) {
  const auto& v = f.PlayerCarState->Vel;
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * 3.6;
}

TEST(Events, PlayerEventsShowInTheDecodedData) {
  {
    SCOPED_TRACE("speed shock");
    auto d = withEvents({{EventKind::kSpeedShock, 0, 300}});
    EXPECT_LT(kph(d.frames[300]) - kph(d.frames[299]), -15);
    // The drop of 40 km/h belongs to a single frame; the next one must already be free of it.
    EXPECT_GT(kph(d.frames[301]) - kph(d.frames[300]), -15);
  }
  {
    SCOPED_TRACE("emergency brake");
    auto d = withEvents({{EventKind::kPlayerEmergencyBrake, 0, 300}});
    EXPECT_LT(d.frames[299].PlayerCarInputs->Brake, 0.3);
    EXPECT_GE(d.frames[300].PlayerCarInputs->Brake, 0.8);
    EXPECT_GE(kph(d.frames[300]), 50);
    // Frame 359 is the last of the default 60 braking frames.
    EXPECT_LT(kph(d.frames[359]), kph(d.frames[300]) - 30);
  }
  {
    SCOPED_TRACE("yaw impulse");
    auto d = withEvents({{EventKind::kPlayerYawImpulse, 0, 300}});
    // The default 3 rad/s lasts 20 frames, 300 to 319, so frame 320 must be back under the limit.
    for (size_t i = 300; i < 320; i++) {
      const auto& w = d.frames[i].PlayerCarState->AngVel;
      EXPECT_GT(std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]), 1.8);
    }
    const auto& w = d.frames[320].PlayerCarState->AngVel;
    EXPECT_LT(std::fabs(w[2]), 1.8);
  }
}

TEST(PitStops, LimiterOnAndOffTheLine) {
  Scenario sc;
  sc.Cars = 4;
  sc.Seconds = 15;
  sc.PitStops = {{3, 60, 600}};
  auto s = series(decode(WriteReplay(sc)), 3);
  EXPECT_FALSE(s[59].PitLimiter);
  EXPECT_TRUE(s[60].PitLimiter);
  EXPECT_NEAR(s[300].DLat, -14, 0.01);
  // The stop covers frames 60 to 659 and its middle third, 260 to 459, is spent standing still, so
  // frame 350 has a speed of exactly zero. Frame 660 is the first one after it.
  EXPECT_EQ(speed(s[350]), 0);
  EXPECT_FALSE(s[660].PitLimiter);
}

TEST(BitWriter, PutFloatInvertsTheDecoder) {
  for (double v : {0.0, 1e-9, 0.3, -0.3, 1.0, 47.123, -300.5, 255.9, 256.0, 1e6}) {
    SCOPED_TRACE(v);
    BitWriter w;
    w.PutFloat(v, -7, 4, 16, true);
    std::string b = w.Bytes();
    // Taken before the padding, so the reader's bit limit leaves out the zero bytes that fill the
    // buffer up to a multiple of four: 5 bytes get 3 more, 8 get none.
    const size_t bits = 8 * b.size();
    b.append((4 - b.size() % 4) % 4, '\0');
    replay::BitBufferReader r(std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size()), bits);
    auto got = r.FloatDecompressFixedPrec(-7, 4, 16, true);
    ASSERT_TRUE(got);
    // This form tops out at 256 in magnitude, so -300.5 is expected back as -256 and 1e6 as 256,
    // while 255.9 keeps its value.
    const double want = std::fabs(v) >= 256 ? std::copysign(256.0, v) : v;
    EXPECT_NEAR(*got, want, floatTolerance(want, -7, 16));
  }
}

TEST(Cli, EventAndPitListParsing) {
  // The fields are kind, car, frame, then optional duration, magnitude and other car; the first
  // event stops after the frame.
  auto ev = ParseEvents("spin:3:120,rejoin:5:300:40:55.5:6");
  ASSERT_TRUE(ev) << ev.error().message;
  ASSERT_EQ(ev->size(), 2u);
  EXPECT_EQ((*ev)[0].Kind, EventKind::kSpin);
  EXPECT_EQ((*ev)[1].Duration, 40);
  EXPECT_EQ((*ev)[1].Magnitude, 55.5);
  EXPECT_EQ((*ev)[1].OtherCarIdx, 6);
  EXPECT_EQ(ParseEvents("twirl:1:2").error().message, R"(unknown event kind "twirl")");
  EXPECT_EQ(ParseEvents("spin:1").error().message, R"(bad event "spin:1")");
  EXPECT_EQ(ParseEvents("spin:x:2").error().message, R"(bad event "spin:x:2")");
  auto pits = ParsePitStops("3:600:300,4:100");
  ASSERT_TRUE(pits);
  // A pit stop without a duration gets 600 frames.
  EXPECT_EQ((*pits)[1].Duration, 600);
  // Car index 0 is refused for a pit stop.
  EXPECT_FALSE(ParsePitStops("0:10"));
}

TEST(Cli, WritesTheDemoReplay) {
  testsupport::TempDir dir;
  const std::string out = (dir / "data" / "replays" / "4242_demo.rpy").string();  // folders made
  // The length given after --demo replaces the preset's three minutes: 20 s at 60 frames per
  // second make the 1,200 frames below.
  auto r = testsupport::RunProcess({RPYWRITER_BINARY, "--demo", "--seconds", "20", "--out", out}, {});
  ASSERT_EQ(r.status, 0) << r.err;
  const Decoded d = decode(testsupport::ReadTestFile(out));
  EXPECT_EQ(d.frames.size(), 1200u);
  EXPECT_EQ(d.info.Drivers.size(), 22u);  // pace car, 20 cars, spectator

  r = testsupport::RunProcess({RPYWRITER_BINARY, "--cars", "0", "--out", out}, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: --cars must be 1..62\n");
  r = testsupport::RunProcess({RPYWRITER_BINARY, "--bogus"}, {});
  // An unknown flag ends with 2, which main returns only through an ExitRequest, whereas the bad
  // value above is an ordinary error and ends with 1.
  EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace stewdesk::rpywriter
