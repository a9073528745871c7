// The whole chain on synthetic replays: the writer encodes a scenario,
// the reader decodes it and the audit must find exactly the injected
// incident, while a near miss of the same kind must stay silent.
#include <gtest/gtest.h>

#include <algorithm>

#include "internal/audit/decoded_replay.h"
#include "internal/audit/detect_internal.h"
#include "internal/audit/finding.h"
#include "internal/audit/report.h"
#include "internal/base/json.h"
#include "tools/rpywriter/rpywriter.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::audit {
namespace {

using rpywriter::Event;
using rpywriter::EventKind;

// Every test here starts from this field of cars, so a finding can only come from the events
// passed in or from the normal running of the others.
rpywriter::Scenario scenario(std::vector<Event> events) {
  rpywriter::Scenario sc;
  sc.Cars = 8;
  sc.Seconds = 30;  // long enough for the other cars to pass every spot of car 3
  sc.Events = std::move(events);
  return sc;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// decode the caller gets an empty replay and its own checks then fail too.
DecodedReplay decode(const rpywriter::Scenario& sc) {
  auto d = DecodeReplayImage("scenario.rpy", rpywriter::WriteReplay(sc));
  EXPECT_TRUE(d.has_value()) << d.error().message;
  return d ? std::move(*d) : DecodedReplay{};
}

// Places the event at frame 300, 5 s into the replay at 60 frames per second. A duration or
// magnitude of 0 leaves the value to the writer: the table's "rejoin 50 m" case passes neither.
Event ev(EventKind kind, int car, int duration = 0, double magnitude = 0) {
  Event e;
  e.Kind = kind;
  e.CarIdx = car;
  e.Frame = 300;
  e.Duration = duration;
  e.Magnitude = magnitude;
  return e;
}

TEST(Scenarios, CleanReplayHasNoFindings) {
  // Cars cross the start/finish line during the 30 s: never a jump.
  DecodedReplay d = decode(scenario({}));
  // 30 s at 60 frames per second.
  EXPECT_EQ(d.Frames.size(), 1800u);
  EXPECT_EQ(d.ProtesterCarIdx, 1);
  EXPECT_FALSE(d.DLatBaseline.empty());
  // Looks after frame 0 for a car other than car 0 with a low DLong, as it has once it wraps at
  // the line. Without such a car the empty findings list would say nothing about the wrap.
  bool crossed = false;
  for (size_t i = 1; i < d.Frames.size() && !crossed; ++i) {
    for (const auto& c : d.Frames[i].RemoteCars) {
      if (c.CarIdx != 0 && c.DLong < 100000) crossed = true;
    }
  }
  EXPECT_TRUE(crossed);
  EXPECT_TRUE(DetectV2Findings(d).empty());
}

// Most detectors are tried on both sides of their limit, for example a spin of 3 frames against
// one of 2, so a shifted threshold fails one of the two cases. When changing a limit, move both
// cases of its pair.
TEST(Scenarios, EachDetectorFiresAndItsNearMissDoesNot) {
  // The same 40 m rejoin stays silent on its own in the table. Only car 5 close by turns it into a
  // finding.
  Event rejoinNearCar = ev(EventKind::kUnsafeRejoin, 3, 0, 40);
  rejoinNearCar.OtherCarIdx = 5;
  Event smallPack = ev(EventKind::kAgainstPack, 3);
  smallPack.PackCars = {4, 5};  // 3 moving cars in the area: no pack
  // Cars 4, 5 and 6 plus car 3 itself make 4 moving cars, one more than the small pack that must
  // stay silent.
  Event pack4 = ev(EventKind::kAgainstPack, 3);
  pack4.PackCars = {4, 5, 6};

  // The count applies to the named detector alone; findings of other detectors in the same replay
  // are not looked at.
  struct Case {
    const char* name;
    Event event;
    const char* detector;
    size_t count;
    int64_t car;
  };
  const Case cases[] = {
      {"spin 3 frames", ev(EventKind::kSpin, 3, 3, 0.2), kSpinV2, 1, 3},
      {"spin 2 frames", ev(EventKind::kSpin, 3, 2, 0.2), kSpinV2, 0, 3},
      {"decel braking", ev(EventKind::kHardDecelBraking, 3), kSuddenDecelV2, 1, 3},
      {"decel 2 frames", ev(EventKind::kHardDecelNoBrake, 3, 2), kSuddenDecelV2, 1, 3},
      {"decel 1 frame", ev(EventKind::kHardDecelNoBrake, 3, 1), kSuddenDecelV2, 0, 3},
      {"jump out and back", ev(EventKind::kOffTrackJump, 3), kExtremeOfftrackJump, 2, 3},
      {"jump too short", ev(EventKind::kOffTrackJump, 3, 0, 400000), kExtremeOfftrackJump, 0, 3},
      {"rejoin 50 m", ev(EventKind::kUnsafeRejoin, 3), kUnsafeRejoinV2, 1, 3},
      {"rejoin 40 m", ev(EventKind::kUnsafeRejoin, 3, 0, 40), kUnsafeRejoinV2, 0, 3},
      {"rejoin 19 frames", ev(EventKind::kUnsafeRejoin, 3, 19), kUnsafeRejoinV2, 0, 3},
      {"rejoin 40 m near a car", rejoinNearCar, kUnsafeRejoinV2, 1, 3},
      {"against a pack, 40 frames", ev(EventKind::kAgainstPack, 3), kWrongDirectionV2, 2, 3},
      {"against 3 cars", pack4, kWrongDirectionV2, 2, 3},
      {"against 2 cars", smallPack, kWrongDirectionV2, 0, 3},
      {"side by side 3 m", ev(EventKind::kSideBySide, 3), kProximityV2, 4, 3},
      {"side by side 11 m", ev(EventKind::kSideBySide, 3, 0, 11), kProximityV2, 0, 3},
      {"roll 0.17", ev(EventKind::kRollImpulse, 3, 0, 0.17), kRollAnomalyV2, 1, 3},
      {"roll 0.15", ev(EventKind::kRollImpulse, 3, 0, 0.15), kRollAnomalyV2, 0, 3},
      {"shock 16 km/h", ev(EventKind::kSpeedShock, 1, 0, 16), kPlayerImpactDecel, 1, 1},
      {"shock 14 km/h", ev(EventKind::kSpeedShock, 1, 0, 14), kPlayerImpactDecel, 0, 1},
      {"emergency brake", ev(EventKind::kPlayerEmergencyBrake, 1), kPlayerHardBrake, 1, 1},
      {"brake 0.7", ev(EventKind::kPlayerEmergencyBrake, 1, 0, 0.7), kPlayerHardBrake, 0, 1},
      {"yaw 8 frames", ev(EventKind::kPlayerYawImpulse, 1, 8), kPlayerSpin, 1, 1},
      {"yaw 7 frames", ev(EventKind::kPlayerYawImpulse, 1, 7), kPlayerSpin, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own replay with a single event, so incidents cannot influence one
    // another.
    DecodedReplay d = decode(scenario({c.event}));
    auto findings = DetectV2Findings(d);
    // Holds pointers into findings, which must therefore stay unchanged while hits is in use.
    std::vector<const Finding*> hits;
    for (const auto& f : findings) {
      if (f.Detector == c.detector) hits.push_back(&f);
    }
    // A wrong count ends the whole test, so the cases after it do not run. It also guards the
    // hits[0] access below.
    ASSERT_EQ(hits.size(), c.count);
    for (const Finding* f : hits) {
      EXPECT_EQ(f->CarIdx, c.car);
      // The event starts at frame 300. One frame earlier is accepted, and the upper bound leaves
      // room for events that last a while, such as the 40 frames against a pack.
      EXPECT_GE(f->Frame, 299);
      EXPECT_LE(f->Frame, 400);
    }
    // Applies to the rejoin near car 5, the one case that names another car; the finding has to
    // name it as well.
    if (c.event.OtherCarIdx >= 0 && c.count > 0) {
      EXPECT_EQ(hits[0]->OtherCarIdx, c.event.OtherCarIdx);
    }
  }
}

// Takes the single-threaded run as the reference and compares the JSON text of all findings, so a
// difference in order fails just as a difference in content does.
TEST(Scenarios, SameFindingsForAnyNumberOfThreads) {
  // Events chosen so that findings of several stages share frames.
  Event pack = ev(EventKind::kAgainstPack, 3);
  // The pack event lasts from frame 300 to about 340, so the events at 305 and 310 fall inside it,
  // while the spin at 900 stands alone.
  Event side = ev(EventKind::kSideBySide, 9);
  side.Frame = 305;
  Event roll = ev(EventKind::kRollImpulse, 7, 0, 0.3);
  roll.Frame = 310;
  Event shock = ev(EventKind::kSpeedShock, 1);
  shock.Frame = 310;
  Event spin = ev(EventKind::kSpin, 2);
  spin.Frame = 900;
  DecodedReplay d = decode(scenario({pack, side, roll, shock, spin}));
  auto dump = [](const std::vector<Finding>& fs) {
    std::string s;
    for (const auto& f : fs) s += base::MarshalCompactLine(FindingJson(f));
    return s;
  };
  const std::string one = dump(detail::DetectFindings(d, 1));
  // Each finding's line ends in one newline, so this counts findings and makes sure the comparison
  // is not between two nearly empty texts.
  EXPECT_GE(std::count(one.begin(), one.end(), '\n'), 5);
  for (unsigned threads : {2u, 3u, 7u}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(dump(detail::DetectFindings(d, threads)), one);
  }
}

// The spin at frame 300 lies before the damage and must still be found. A stream that breaks off
// is no error as long as some frames were decoded.
TEST(Scenarios, DamagedStreamAuditsWhatDecodedBeforeTheDamage) {
  auto sc = scenario({ev(EventKind::kSpin, 3)});
  std::string image = rpywriter::WriteReplay(sc);
  auto whole = DecodeReplayImage("x.rpy", image);
  ASSERT_TRUE(whole.has_value());
  // A frame size of 0 ends the stream at frame 1000.
  size_t at = static_cast<size_t>(whole->Frames[1000].Offset);
  image[at] = 0;
  image[at + 1] = 0;
  testsupport::TempDir tmp;
  std::string path = (tmp / "damaged.rpy").string();
  testsupport::WriteTestFile(path, image);
  auto r = AuditReplay(path);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->Audit.FrameCount, 1000);
  EXPECT_EQ(r->Audit.V2DetectorCounts.at(kSpinV2), 1);
  EXPECT_EQ(r->Replay.Path, path);
}

// Both broken images are copies of one good image, whose decoded offsets tell where to change
// them.
TEST(Scenarios, LoadErrors) {
  auto sc = scenario({});
  std::string image = rpywriter::WriteReplay(sc);
  auto d = DecodeReplayImage("x.rpy", image);
  ASSERT_TRUE(d.has_value());

  // Unlike damage further on, a stream that ends before its first frame leaves nothing to audit
  // and is an error.
  std::string noFrames = image;  // the first frame's size becomes 0
  size_t first = static_cast<size_t>(d->Frames[0].Offset);
  noFrames[first] = 0;
  noFrames[first + 1] = 0;
  auto e1 = DecodeReplayImage("a.rpy", noFrames);
  ASSERT_FALSE(e1.has_value());
  EXPECT_EQ(e1.error().message, "no PTPR frames decoded in a.rpy");

  std::string swapped = image;  // "SRPR" before "PTPR"
  size_t p = static_cast<size_t>(d->Info.PTPROffset);
  size_t s = static_cast<size_t>(d->Info.SRPROffset);
  // Both markers are 4 bytes long, so the replacement shifts nothing and the second offset stays
  // valid. Both are still in the image, yet in the wrong order they are reported as missing.
  swapped.replace(p, 4, "SRPR");
  swapped.replace(s, 4, "PTPR");
  auto e2 = DecodeReplayImage("b.rpy", swapped);
  ASSERT_FALSE(e2.has_value());
  EXPECT_EQ(e2.error().message, "missing PTPR/SRPR sections in b.rpy");
}

TEST(Scenarios, ProtesterAndRoster) {
  auto sc = scenario({});
  sc.Spectator = true;
  sc.PlayerCarIdx = 4;
  // Customer ids count up from car 1, so the first id plus 3 belongs to car 4.
  sc.PlayerCustID = sc.FirstCustID + 3;
  DecodedReplay d = decode(sc);
  EXPECT_EQ(d.ProtesterCarIdx, 4);
  EXPECT_EQ(d.DriverByIdx.count(63), 0u);
  EXPECT_EQ(d.DriverByIdx.size(), 9u);  // pace car and cars 1..8

  // PlayerCarIdx is still 4, so the missing protester shows that the match goes by customer id and
  // not by car index.
  sc.PlayerCustID = 999;  // not in the roster
  DecodedReplay none = decode(sc);
  EXPECT_EQ(none.ProtesterCarIdx, std::nullopt);
  // With a start position of 0, rfind matches only at the beginning, so this tests that no
  // detector name starts with "player_".
  for (const auto& f : DetectV2Findings(none))
    EXPECT_EQ(f.Detector.rfind("player_", 0), std::string::npos);
}

}  // namespace
}  // namespace stewdesk::audit
