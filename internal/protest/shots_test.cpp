/*
 * Pins down what a draft's shot list looks like: where capture starts, how long it runs, which
 * shots the set holds and in what order, which car each follows and where stills are taken. Window
 * frames go straight into BuildShotList instead of through SelectTargetWindow, so these cases
 * don't depend on how a window is chosen. Expected seconds follow from 60 frames per second. The
 * cleaning of still positions and the caption lines have tables of their own, which call their
 * functions directly.
 */
#include "internal/protest/shots.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "internal/protest/captions.h"
#include "tools/testsupport/test_replay.h"

namespace stewdesk::protest {
namespace {

using namespace testsupport;  // NOLINT: the fixture builders

// Reduces a list to its shot names, so that one comparison covers both membership and recording
// order.
std::vector<std::string> names(const ShotList& l) {
  std::vector<std::string> out;
  for (const auto& s : l.Shots) out.push_back(s.Name);
  return out;
}

// Covers three duration rules: an automatic window is held to 5..12 seconds, a hand-edited one to
// 2..30, and a short replay takes its whole length with a floor of 4. The last case shows that a
// hand-edited window wins over the short-replay rule.
TEST(BuildShotList, CaptureStartAndDuration) {
  const auto longReplay = Replay(36001);
  struct Case {
    const char* name;
    double auditSec;
    int frames;
    int start, peak, end;
    bool handEdited;
    // wantStart is the capture start, which can lie after the window's start; the window's own
    // start must come back as it was passed.
    int wantStart, wantEnd;
    double wantSec;
  };
  // At 60 frames per second 100..400 is 5.0 s. 100..1300 is 20 s, over the ten-second limit, so
  // capture moves to 700 - 240 = 460, and the remaining 840 frames, 14 s, clamp to 12. 100..523 is
  // 423 frames, 7.05 s, which rounds to 7.1. For hand-edited windows 2400 frames are 40 s and
  // clamp to 30, while 45 frames are 0.75 s and rise to 2.
  const Case cases[] = {
      {"ten seconds or less: from the window start", 600, 36001, 100, 250, 400, false, 100, 400, 5.0},
      {"longer: four seconds before the peak, clamped to 12", 600, 36001, 100, 700, 1300, false, 460, 1300,
       12.0},
      {"short clip clamped to 5", 600, 36001, 100, 110, 160, false, 100, 160, 5.0},
      {"peak near the start never goes below 0", 600, 36001, 0, 100, 900, false, 0, 900, 12.0},
      {"rounded to one decimal", 600, 36001, 100, 200, 523, false, 100, 523, 7.1},
      {"hand-edited window of 60 frames", 600, 36001, 100, 130, 160, true, 100, 160, 2.0},
      {"hand-edited window of 2400 frames", 600, 36001, 100, 1000, 2500, true, 100, 2500, 30.0},
      {"hand-edited window of 45 frames clamps to 2", 600, 36001, 100, 110, 145, true, 100, 145, 2.0},
      {"short replay: its whole length", 9.6, 577, 0, 200, 576, false, 0, 576, 9.6},
      {"short replay: at least 4 seconds", 2, 121, 0, 60, 120, false, 0, 120, 4.0},
      {"short replay: the window runs to the last frame", 11.99, 720, 0, 150, 360, false, 0, 719, 12.0},
      {"short replay, hand-edited window kept", 11.99, 720, 60, 90, 180, true, 60, 180, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProtestDraft d;
    d.ViolationType = "other";
    d.AccusedCarIdx = 5;
    // The draft carries the same frames as the arguments, as it would after SelectTargetWindow
    // accepted the user's window.
    if (c.handEdited) {
      d.WindowUserOverride = true;
      d.WindowStartFrame = c.start;
      d.WindowEndFrame = c.end;
    }
    // The long replay is built once and shared. The short cases need their own frame count,
    // because the window's end is taken from the last frame: 719 for 720 frames.
    auto l = BuildShotList(Audit(c.auditSec), c.frames == 36001 ? longReplay : Replay(c.frames), c.start,
                           c.peak, c.end, 5, d);
    EXPECT_EQ(l.Window.StartFrame, c.start);
    EXPECT_EQ(l.Window.PeakFrame, c.peak);
    EXPECT_EQ(l.Window.EndFrame, c.wantEnd);
    EXPECT_EQ(l.Window.CaptureStartFrame, c.wantStart);
    EXPECT_DOUBLE_EQ(l.Window.DurationSec, c.wantSec);
    EXPECT_EQ(l.Window.Rationale, "");
    ASSERT_FALSE(l.Shots.empty());
    // The set for "other" has no slow-motion shot, so one start, duration and speed must hold for
    // the whole list.
    for (const auto& s : l.Shots) {
      EXPECT_EQ(s.StartFrame, c.wantStart);
      EXPECT_EQ(s.TargetFrame, c.peak);
      EXPECT_DOUBLE_EQ(s.DurationSec, c.wantSec);
      EXPECT_EQ(s.PlaySpeed, 1);
    }
  }
}

TEST(BuildShotList, IgnoredUserWindowIsNotHandEdited) {
  // Window selection ignored this window (it lies past the last frame), so
  // the automatic duration rule applies to the window it chose instead.
  ProtestDraft d;
  d.ViolationType = "other";
  d.WindowUserOverride = true;
  // Both ends clamp to the last frame, 36000, which leaves an empty range, so userWindow returns
  // nothing for this draft.
  d.WindowStartFrame = 40000;
  d.WindowEndFrame = 40060;
  auto l = BuildShotList(Audit(600), Replay(36001), 100, 250, 400, 5, d);
  EXPECT_EQ(l.Window.CaptureStartFrame, 100);
  EXPECT_DOUBLE_EQ(l.Window.DurationSec, 5.0);
}

// Shows how a set shrinks when cars are missing: a shot whose car can't be settled is left out,
// and the rest keep their order. An unknown violation gets the same set as "other".
TEST(BuildShotList, ShotSetsPerViolation) {
  const int64_t protester = 17, accused = 28;
  // The frames hold no cars, so the expected shots can depend only on the roster, the protester
  // and the accused passed in.
  const auto replay = Replay(36001, [](int) { return std::vector<replay::CarState>{}; },
                             {Driver(0, 0, "Pace", "", -1), Driver(17, 117), Driver(28, 128)}, protester);
  const auto noPaceCar = Replay(36001, [](int) { return std::vector<replay::CarState>{}; },
                                {Driver(17, 117), Driver(28, 128)}, protester);
  using V = std::vector<std::string>;
  struct Case {
    const char* violation;
    bool withAccused, withProtester;
    V want;
  };
  const Case cases[] = {
      {"unsafe_rejoin", true, true,
       {"focal_far_chase", "focal_cockpit", "protester_cockpit", "overhead_chopper"}},
      {"course_cutting", true, false, {"focal_far_chase", "focal_cockpit", "overhead_chopper"}},
      {"unsafe_rejoin", false, false, {"overhead_chopper"}},
      {"blocking", true, true,
       {"protester_cockpit", "protester_chase", "focal_rear_chase", "overhead_chopper"}},
      {"stopping_on_track", false, true,
       // Without an accused the focal shots follow the protester.
       {"protester_cockpit", "protester_chase", "focal_rear_chase", "overhead_chopper"}},
      {"intentional_wrecking", true, true,
       {"focal_cockpit", "focal_far_chase", "protester_chase", "overhead_chopper", "impact_slowmo"}},
      {"intentional_wrecking", false, false, {"overhead_chopper"}},
      {"jump_start", true, true, {"start_blimp", "start_chopper", "focal_chase"}},
      {"jump_start", false, false, {"start_blimp", "start_chopper"}},
      {"other", true, true, {"focal_chase", "focal_cockpit", "protester_chase", "overhead_chopper"}},
      {"made_up", true, false, {"focal_chase", "focal_cockpit", "overhead_chopper"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.violation) + (c.withAccused ? " accused" : "") +
                 (c.withProtester ? " protester" : ""));
    ProtestDraft d;
    d.ViolationType = c.violation;
    // The plain replay serves as the one without a protester. With no accused either, only shots
    // that can do without a car remain, such as overhead_chopper.
    auto r = c.withProtester ? replay : Replay(36001);
    auto l = BuildShotList(Audit(600), r, 100, 300, 400,
                           c.withAccused ? std::optional<int64_t>(accused) : std::nullopt, d);
    EXPECT_EQ(names(l), c.want);
    EXPECT_EQ(l.Violation, c.violation);
  }

  // The start blimp follows the pace car when the roster has car 0.
  ProtestDraft jump;
  jump.ViolationType = "jump_start";
  // The three calls walk the fallback of the first shot, start_blimp: car 0 if the roster has it,
  // then the accused, then no car at all, with the shot still in the list.
  EXPECT_EQ(BuildShotList(Audit(600), replay, 0, 150, 360, accused, jump).Shots[0].CarIdx, 0);
  EXPECT_EQ(BuildShotList(Audit(600), noPaceCar, 0, 150, 360, accused, jump).Shots[0].CarIdx, accused);
  EXPECT_EQ(BuildShotList(Audit(600), Replay(36001), 0, 150, 360, std::nullopt, jump).Shots[0].CarIdx,
            std::nullopt);
}

TEST(BuildShotList, EnabledAnglesSlowMotionAndStills) {
  const auto replay = Replay(36001, [](int) { return std::vector<replay::CarState>{}; },
                             {Driver(17, 117), Driver(28, 128)}, 17);
  // The default violation is the one whose set ends in a slow-motion shot. The draft is taken by
  // value, so filling in the default leaves the caller's draft unchanged.
  auto plan = [&](ProtestDraft d) {
    if (d.ViolationType.empty()) d.ViolationType = "intentional_wrecking";
    return BuildShotList(Audit(600), replay, 100, 1000, 1300, 28, d);
  };
  using V = std::vector<std::string>;

  ProtestDraft angles;
  // Angle names are trimmed and empty entries ignored before they are matched.
  angles.EnabledAngles = {" overhead_chopper ", "", "impact_slowmo"};
  EXPECT_EQ(names(plan(angles)), (V{"overhead_chopper", "impact_slowmo"}));
  angles.EnabledAngles = {"focal_cockpit"};
  EXPECT_EQ(names(plan(angles)), (V{"focal_cockpit"}));
  ProtestDraft none;
  none.ViolationType = "unsafe_rejoin";
  // This angle isn't in the unsafe_rejoin set. The result must be an empty list, not a return to
  // the full set.
  none.EnabledAngles = {"protester_chase"};
  EXPECT_TRUE(plan(none).Shots.empty());
  ProtestDraft noSlowMo;
  noSlowMo.IncludeSlowMo = false;
  EXPECT_EQ(names(plan(noSlowMo)).back(), "overhead_chopper");

  auto l = plan({});
  const ShotSpec& slow = l.Shots.back();
  EXPECT_EQ(slow.Name, "impact_slowmo");
  // The slow-motion shot has its own timing: it starts 75 frames before the peak, 1000 - 75 = 925,
  // and its 8 seconds don't depend on the window's length.
  EXPECT_EQ(slow.StartFrame, 925);
  EXPECT_EQ(slow.TargetFrame, 1000);
  EXPECT_DOUBLE_EQ(slow.DurationSec, 8.0);
  EXPECT_EQ(slow.PlaySpeed, 4);
  EXPECT_TRUE(slow.SlowMotion);
  EXPECT_EQ(slow.CameraGroup, "Far Chase");
  EXPECT_EQ(slow.ExtractFramesFrac, (std::vector<double>{0.30, 0.55, 0.80}));
  // The indexes follow the set's order: 0 is focal_cockpit, 2 is protester_chase and 3 is
  // overhead_chopper. Default stills differ by shot, and the car numbers come from the roster,
  // where car 28 has number 128 and car 17 has 117.
  EXPECT_EQ(l.Shots[0].Label, "Accused Cockpit (Steering/Input)");
  EXPECT_EQ(l.Shots[0].ExtractFramesFrac, (std::vector<double>{0.25, 0.55, 0.80}));
  EXPECT_EQ(l.Shots[3].ExtractFramesFrac, (std::vector<double>{0.30, 0.60, 0.85}));
  EXPECT_EQ(l.Shots[0].CarNumber, "128");
  EXPECT_EQ(l.Shots[2].CarNumber, "117");
  // A slow-motion shot close to the start begins at frame 0.
  ProtestDraft wreck;
  wreck.ViolationType = "intentional_wrecking";
  EXPECT_EQ(BuildShotList(Audit(600), replay, 0, 30, 300, 28, wreck).Shots.back().StartFrame, 0);

  ProtestDraft fracs;
  // The user's positions replace the defaults of every shot, slow motion included: 50 and 20 read
  // as percentages and come back sorted as 0.2 and 0.5.
  fracs.SnapshotFracs = {50, 20};
  for (const auto& s : plan(fracs).Shots) EXPECT_EQ(s.ExtractFramesFrac, (std::vector<double>{0.2, 0.5}));
  ProtestDraft skip;
  // A position is given as well, to show that SkipSnapshots wins over it.
  skip.SnapshotFracs = {0.5};
  skip.SkipSnapshots = true;
  for (const auto& s : plan(skip).Shots) {
    EXPECT_TRUE(s.SkipSnapshots);
    EXPECT_TRUE(s.ExtractFramesFrac.empty());
  }
}

TEST(SanitizeSnapshotFracs, Table) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<double> in, want;
  };
  // In the first row 50 becomes 0.5 and the next 0.5 is a duplicate; 2 reads as 0.02 and rises to
  // 0.05, where -1 lands too and is dropped; 120 is past the percentage range and clamps to 0.95.
  // With 0.7 and 0.8 five are kept, so 0.9 is lost: the limit applies in input order, before
  // sorting.
  const Case cases[] = {
      {{50, 0.5, 2, -1, 120, 0.7, 0.8, 0.9}, {0.05, 0.5, 0.7, 0.8, 0.95}},
      {{nan, 0.333}, {0.33}},
      {{inf, -inf}, {}},
      {{}, {}},
      {{0.9, 0.1, 0.505}, {0.1, 0.51, 0.9}},
      {{0.5, 0.505, 0.51}, {0.5, 0.51}},  // 0.505 rounds to 0.51, 0.51 is then a duplicate
      {{100, 1}, {0.95}},                 // 100 % and 1 are both the top
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    auto got = sanitizeSnapshotFracs(c.in);
    // Stops the case on a size mismatch, since the loop below indexes both vectors by the size of
    // got.
    ASSERT_EQ(got.size(), c.want.size()) << ::testing::PrintToString(got);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.want[i]);
  }
}

// Index and number differ for each car (3 is #28, 4 is #17, 5 is #44), so a caption that printed
// the index would fail.
TEST(Captions, Lines) {
  const auto replay =
      Replay(10, [](int) { return std::vector<replay::CarState>{}; },
             {Driver(0, 0, "Pace", "", -1), Driver(3, 28), Driver(4, 17), Driver(5, 44)}, 4);
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    CaptionInput in;
    V want;
  };
  // The three car values are the shot's car, the protester and the accused, in that order. The
  // first flag says whether the accused was named, which turns "Focal" into "Accused"; the second
  // marks slow motion. Chopper and blimp groups give the multi-car wording whatever their letter
  // case, and the second line disappears when no car number is known.
  const Case cases[] = {
      {"named accused, overhead view",
       {"unsafe_rejoin", "overhead_chopper", "Overhead Chopper", "Chopper", 3, 4, 3, true, false},
       {"Unsafe Rejoin | Overhead Chopper - Focus: Multi-Car View (Accused Car #28)",
        "Protester/Submitter: Car #17  |  Accused: Car #28"}},
      {"automatic accused",
       {"unsafe_rejoin", "focal_far_chase", "Accused Far Chase", "Far Chase", 3, 4, 3, false, false},
       {"Unsafe Rejoin | Accused Far Chase - Focus: Focal Car #28",
        "Protester/Submitter: Car #17  |  Focal: Car #28"}},
      {"protester shot",
       {"blocking", "protester_chase", "Protester Chase", "Chase", 4, 4, 3, true, false},
       {"Blocking | Protester Chase - Focus: Protester/Submitter Car #17",
        "Protester/Submitter: Car #17  |  Accused: Car #28"}},
      {"no car at all: track view, one line",
       {"unsafe_rejoin", "overhead_chopper", "Overhead Chopper", "Chopper", std::nullopt, std::nullopt,
        std::nullopt, false, false},
       {"Unsafe Rejoin | Overhead Chopper - Focus: Track View"}},
      {"pace car in the blimp",
       {"jump_start", "start_blimp", "Start Blimp (Pace + Leader)", "Blimp", 0, 4, 3, false, false},
       {"Jump Start | Start Blimp (Pace + Leader) - Focus: Multi-Car View (Pace Car)",
        "Protester/Submitter: Car #17  |  Focal: Car #28"}},
      {"slow motion",
       {"intentional_wrecking", "impact_slowmo", "Impact Slow-Mo (0.25x)", "Far Chase", 3, 4, 3, true, true},
       {"Intentional Wrecking | Impact Slow-Mo (0.25x) - Focus: Accused Car #28 [0.25x SLOW-MO]",
        "Protester/Submitter: Car #17  |  Accused: Car #28"}},
      {"another car, camera group in other case, unknown violation",
       {"made_up", "x", "X", "bLiMp", 5, 4, 3, true, false},
       {"Other Protest | X - Focus: Multi-Car View (Focal Car #44)",
        "Protester/Submitter: Car #17  |  Accused: Car #28"}},
      {"cars outside the roster have no numbers",
       {"other", "focal_chase", "Accused Chase", "Chase", 40, 41, 40, true, false},
       {"Other Protest | Accused Chase - Focus: Accused Car"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(buildShotCaptionLines(replay, c.in), c.want);
  }
}

}  // namespace
}  // namespace stewdesk::protest
