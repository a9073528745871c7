// The checks of a package, over a table of small package folders.
#include <filesystem>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "internal/steward/checks.h"
#include "internal/steward/read_evidence.h"
#include "tools/testsupport/fake_clock.h"
#include "tools/testsupport/tempdir.h"
#include "tools/testsupport/test_package.h"

namespace stewdesk::steward {
namespace {

namespace fs = std::filesystem;
using testsupport::TestPackageOptions;

// One row of the table. The options shape the package before it is written, and the damage is done
// to the finished folder, so a row can break files that the manifest still lists.
struct Case {
  const char* name;
  std::function<void(TestPackageOptions&)> opts;
  std::function<void(const fs::path& dir)> damage;  // after writing
  // Lists just the checks that don't pass. The loop expects "pass" for an id that isn't here, so a
  // row also proves that its fault leaves the other checks alone.
  std::map<std::string, std::string> statuses;      // id -> status; the rest pass
  std::string failText;                              // in the message of the failing check
};

// Reads and checks a package against a fixed clock, which keeps the deadline result the same on
// every run. The profile has to be a built-in one, since the lookup result is used directly. If
// reading fails, the test is marked failed and an empty report comes back.
CheckReport checkPackage(const fs::path& dir, std::string_view profile = "standard") {
  auto pc = ReadPackage(dir.string());
  EXPECT_TRUE(pc.has_value()) << (pc ? "" : pc.error().message);
  if (!pc) return {};
  auto p = FindProfile(BuiltinProfiles(), profile);
  return RunChecks(*p, pc->Facts, testsupport::FakeClock::kStart);
}

TEST(PackageChecks, TableOfPackages) {
  const std::vector<Case> cases = {
      {"complete", nullptr, nullptr, {}, ""},
      {"short context",
       [](TestPackageOptions& s) {
         // 200 frames at 60 a second are 3.33 s, reported as 3.3 s. The 5.8 s clip then leaves
         // about 2.5 s after the impact, so both context checks fall short of 10 s.
         s.captureStart = s.peak - 200;
         s.durationSec = 5.8;
       },
       nullptr,
       {{"context_before", "fail"}, {"context_after", "fail"}},
       "3.3 s before the impact (profile standard asks 10 s)"},
      {"missing angle", [](TestPackageOptions& s) { s.shots.erase(s.shots.begin() + 2); }, nullptr,
       {{"angles", "fail"}}, "missing: your car #682 from its cockpit"},
      {"slow motion only",
       [](TestPackageOptions& s) { s.shots[0] = {"impact_slowmo", "Impact Slow-Mo (0.25x)", "Far Chase", 16, true}; },
       nullptr,
       {{"real_speed", "fail"}},
       "only in slow motion: the accused car #40 from Chase, Far Chase or Rear Chase"},
      {"empty narrative", [](TestPackageOptions& s) { s.narrative = "(No narrative provided)"; }, nullptr,
       {{"narrative", "fail"}}, "the narrative has 0 characters (profile standard asks at least 20)"},
      {"missing clip", nullptr,
       [](const fs::path& dir) { fs::remove(dir / "clips" / "clip_02_focal_cockpit.mp4"); },
       {{"integrity", "fail"}}, "clips/clip_02_focal_cockpit.mp4 is missing"},
      {"empty still", nullptr,
       [](const fs::path& dir) { testsupport::WriteTestFile(dir / "screenshots" / "shot_01_focal_far_chase_1.jpg", ""); },
       {{"integrity", "fail"}}, "screenshots/shot_01_focal_far_chase_1.jpg is empty"},
      {"replay past the deadline", [](TestPackageOptions& s) { s.replayTimestamp = "2025-12-30T12:00:00+02:00"; }, nullptr,
       {{"deadline", "warn"}}, ""},
      {"replay without a time", [](TestPackageOptions& s) { s.replayTimestamp = ""; }, nullptr, {{"deadline", "warn"}}, ""},
  };
  // The report's order is part of what is tested: results are compared by position, so a new check
  // needs its id here in the right place.
  const std::vector<std::string> order = {"context_before", "context_after", "angles", "real_speed",
                                          "narrative",      "deadline",      "integrity"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir tmp;
    TestPackageOptions opts;
    if (c.opts) c.opts(opts);
    const fs::path dir = testsupport::WriteTestPackage(tmp / "pkg_0000000000aa", opts);
    if (c.damage) c.damage(dir);
    const CheckReport r = checkPackage(dir);
    // Has to stop the test on a mismatch, because the loop below indexes the report by the
    // positions in the expected order.
    ASSERT_EQ(r.Checks.size(), order.size());
    bool anyFail = false;
    std::string failing;
    for (size_t i = 0; i < order.size(); ++i) {
      const Check& got = r.Checks[i];
      EXPECT_EQ(got.Id, order[i]);
      auto want = c.statuses.count(got.Id) ? c.statuses.at(got.Id) : "pass";
      EXPECT_EQ(StatusName(got.Status), want) << got.Id << ": " << got.Message;
      if (got.Status == CheckStatus::kFail) {
        anyFail = true;
        EXPECT_NE(got.Fix, "") << got.Id;
        // Messages of all failing checks are joined, because a row can fail more than one, as
        // "short context" does, and its text need only appear in one of them.
        failing += got.Message + "\n";
      }
      // A warning must offer a fix as well, even though it doesn't count as a failure.
      if (got.Status == CheckStatus::kWarn) {
        EXPECT_NE(got.Fix, "") << got.Id;
      }
    }
    // Only failures clear Ok. The two deadline rows end in a warning and still expect a report
    // that is Ok.
    EXPECT_EQ(r.Ok, !anyFail);
    // An empty failText is found at position 0 of any string, so rows without a failure pass here.
    EXPECT_NE(failing.find(c.failText), std::string::npos) << failing;
    const std::string text = ReportText(r);
    // The report text must not carry either driver's name, whatever the outcome of the checks.
    EXPECT_EQ(text.find(testsupport::kTestAccusedName), std::string::npos);
    EXPECT_EQ(text.find(testsupport::kTestProtesterName), std::string::npos);
  }
}

// Pins the exact wording, order and counts of a report in which everything passes, so a change to
// any check's message has to be made here too.
TEST(PackageChecks, CompletePackageReadsInTheDriversWords) {
  testsupport::TempDir tmp;
  const CheckReport r = checkPackage(testsupport::WriteTestPackage(tmp / "pkg_0000000000aa"));
  EXPECT_EQ(ReportText(r),
            "PASS context_before: 10.0 s before the impact (profile standard asks 10 s)\n"
            "PASS context_after: 10.0 s after the impact (profile standard asks 10 s)\n"
            "PASS angles: the 4 views profile standard asks for are all there\n"
            "PASS real_speed: every view the profile asks for plays at real speed\n"
            "PASS narrative: the narrative has 83 characters (profile standard asks at least 20)\n"
            "PASS deadline: the replay is from 2 h ago, within the 24 h deadline of profile standard\n"
            "PASS integrity: all 4 clips and 4 stills are in the package\n");
}

TEST(PackageChecks, ShortContextOffersTheWindowThatFixesIt) {
  testsupport::TempDir tmp;
  TestPackageOptions opts;
  // The same short clip as in the table, but here the suggested repair is tested: 600 frames, or
  // 10 s, on each side of frame 6000 give 5400 to 6600. At 60 frames a second those are 1:30.0 and
  // 1:50.0, as the text of the fix says.
  opts.captureStart = opts.peak - 200;
  opts.durationSec = 5.8;
  const CheckReport r = checkPackage(testsupport::WriteTestPackage(tmp / "pkg_0000000000aa", opts));
  const Check& before = r.Checks[0];
  ASSERT_EQ(before.Action.Kind, FixAction::Kind::kWiden);
  EXPECT_EQ(before.Action.StartFrame, 5400);
  EXPECT_EQ(before.Action.EndFrame, 6600);
  EXPECT_EQ(before.Fix, "set the clip window by hand from 1:30.0 to 1:50.0 (frames 5400-6600, 20.0 s) and render again (Edit & Re-Render)");
}

TEST(PackageChecks, UnreadablePackagesAreErrors) {
  testsupport::TempDir tmp;
  // A folder that doesn't exist comes back as an error value.
  EXPECT_FALSE(ReadPackage((tmp / "absent").string()).has_value());
  const fs::path dir = testsupport::WriteTestPackage(tmp / "pkg_0000000000aa");
  // This is valid JSON, but clips is a number, so the failure comes from decoding the fields and
  // not from parsing the text.
  testsupport::WriteTestFile(dir / "manifest.json", "{\"clips\": 7}");
  auto pc = ReadPackage(dir.string());
  ASSERT_FALSE(pc.has_value());
  EXPECT_NE(pc.error().message.find("decode "), std::string::npos) << pc.error().message;
  testsupport::WriteTestFile(dir / "protest.json", "{not json");
  EXPECT_FALSE(ReadPackage(dir.string()).has_value());
}

}  // namespace
}  // namespace stewdesk::steward
