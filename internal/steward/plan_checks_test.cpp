// The checks of a plan before anything is recorded: roles from the shot
// list, and the one-click fixes the wizard can make.
#include <gtest/gtest.h>

#include "internal/protest/shot_list.h"
#include "internal/steward/checks.h"
#include "internal/steward/read_evidence.h"
#include "tools/testsupport/fake_clock.h"

namespace stewdesk::steward {
namespace {

protest::ShotSpec shot(std::string name, std::string group, int64_t car, std::string number) {
  protest::ShotSpec s;
  s.Name = std::move(name);
  s.Label = s.Name;
  s.CameraGroup = std::move(group);
  s.CarIdx = car;
  s.CarNumber = std::move(number);
  s.PlaySpeed = 1;
  s.CaptionLines = {"Unsafe Rejoin | x", "Protester/Submitter: Car #682  |  Focal: Car #40"};
  return s;
}

// The demo's automatic unsafe-rejoin window: 5.8 s in all.
protest::ShotList demoList(std::string violation = "unsafe_rejoin") {
  protest::ShotList l;
  l.Violation = std::move(violation);
  l.Window = protest::ShotWindow{5520, 5720, 5870, 5520, 5.8, ""};
  l.Shots = {shot("focal_far_chase", "Far Chase", 16, "40"), shot("protester_cockpit", "Cockpit", 7, "682"),
             shot("overhead_chopper", "Chopper", 16, "40")};
  return l;
}

CheckReport check(const protest::ShotList& l, std::optional<int> last = std::nullopt) {
  return RunChecks(*FindProfile(BuiltinProfiles(), "standard"), EvidenceFromShotList(l, last), testsupport::FakeClock::kStart);
}

TEST(PlanChecks, OnlyThePlanChecksRunAndRolesComeFromTheShotList) {
  const CheckReport r = check(demoList());
  ASSERT_EQ(r.Checks.size(), 4u);
  EXPECT_EQ(r.Checks[0].Message, "3.3 s before the impact (profile standard asks 10 s)");
  EXPECT_EQ(r.Checks[1].Message, "2.4 s after the impact (profile standard asks 10 s)");
  EXPECT_EQ(r.Checks[2].Message, "missing: the accused car #40 from its cockpit");
  // The angle box the wizard can tick.
  EXPECT_EQ(r.Checks[2].Action.Kind, FixAction::Kind::kTick);
  EXPECT_EQ(r.Checks[2].Action.Shot, "focal_cockpit");
  EXPECT_EQ(r.Checks[2].Fix, "tick \"Accused Cockpit\" in Step 4");
  EXPECT_FALSE(r.Ok);
}

TEST(PlanChecks, WideningStaysInsideTheReplayAndTheLongestClip) {
  // Room on both sides: 10 s each, set by hand.
  auto a = check(demoList()).Checks[0].Action;
  EXPECT_EQ(a.Kind, FixAction::Kind::kWiden);
  EXPECT_EQ(std::tuple(a.StartFrame, a.PeakFrame, a.EndFrame), std::tuple(5120, 5720, 6320));
  // The replay ends 6 s after the impact: after cannot be fixed, and the
  // fix says why.
  auto r = check(demoList(), 5720 + 360);
  EXPECT_EQ(r.Checks[1].Action.Kind, FixAction::Kind::kNone);
  EXPECT_EQ(r.Checks[1].Fix, "the replay ends 6.0 s after the impact: save a replay that runs longer");
  // An automatic window of 20 s records only 4 s before the impact.
  auto wide = demoList();
  wide.Window = protest::ShotWindow{5120, 5720, 6320, 5480, 12, ""};
  r = check(wide);
  EXPECT_EQ(r.Checks[0].Message, "4.0 s before the impact (profile standard asks 10 s)");
  EXPECT_EQ(std::tuple(r.Checks[0].Action.StartFrame, r.Checks[0].Action.EndFrame), std::tuple(5120, 6320));
}

TEST(PlanChecks, AViewTheSetCannotGiveSaysSo) {
  auto l = demoList("blocking");
  const CheckReport r = check(l);
  EXPECT_EQ(r.Checks[2].Action.Kind, FixAction::Kind::kNone);
  EXPECT_EQ(r.Checks[2].Fix,
            "the Blocking shot set cannot record the accused car #40 from its cockpit: record it yourself in the simulator "
            "and send it with the protest");
}

}  // namespace
}  // namespace stewdesk::steward
