// JSON forms of the protest records: which keys are always written, which
// are left out when empty, and reading them back.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "internal/base/json.h"
#include "internal/protest/audit_summary_json.h"
#include "internal/protest/draft.h"
#include "internal/protest/layout.h"
#include "internal/protest/package.h"
#include "internal/protest/shot_list.h"
#include "internal/protest/violation.h"
#include "tools/testsupport/tempdir.h"
#include "tools/testsupport/test_replay.h"

namespace stewdesk::protest {
namespace {

// Without indentation the expected strings can be exact, so they pin the order of the keys as well
// as the values.
std::string compact(const base::Json& j) { return j.Dump(false); }

// Checks the draft's JSON in three steps: a nearly empty draft, a filled one that must survive
// writing and reading, and input with null, unknown or wrongly typed members.
TEST(ProtestDraftJson, KeysAndRoundTrip) {
  ProtestDraft d;
  d.ReplayPath = "a.rpy";
  d.ViolationType = "blocking";
  // Only two fields are set, yet accused_car_idx and description are still written, as null and
  // "". The window, angle, still and slow-motion keys are left out.
  EXPECT_EQ(compact(DraftToJson(d)),
            R"({"replay_path":"a.rpy","accused_car_idx":null,"violation_type":"blocking","description":""})");

  // Car 0 and frame 0 are real values. They must be written, so a key is left out because its
  // field is unset and not because it is zero; the same goes for IncludeSlowMo set to false.
  d.AccusedCarIdx = 0;
  d.ProtesterCarIdx = 3;
  d.WindowStartFrame = 0;
  d.WindowEndFrame = 90;
  d.WindowUserOverride = true;
  d.EnabledAngles = {"focal_chase"};
  // The record keeps 25 as typed. Reading it as a percentage, 0.25, is left to
  // sanitizeSnapshotFracs when the shots are planned.
  d.SnapshotFracs = {0.5, 25};
  d.IncludeSlowMo = false;
  std::string full = compact(DraftToJson(d));
  EXPECT_EQ(full,
            R"({"replay_path":"a.rpy","accused_car_idx":0,"protester_car_idx":3,"violation_type":"blocking",)"
            R"("description":"","window_start_frame":0,"window_end_frame":90,"window_user_override":true,)"
            R"("enabled_angles":["focal_chase"],"snapshot_fracs":[0.5,25],"include_slow_mo":false})");
  // Writing the parsed draft again and comparing the text checks all the keys set above at once.
  auto back = ParseProtestDraft(full);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(compact(DraftToJson(*back)), full);

  // Null reads as absent, unknown keys are ignored.
  auto lenient = ParseProtestDraft(R"({"accused_car_idx":null,"include_slow_mo":null,"x":1})");
  ASSERT_TRUE(lenient);
  EXPECT_FALSE(lenient->AccusedCarIdx);
  EXPECT_FALSE(lenient->IncludeSlowMo);

  // A wrong type is reported with the JSON type found, the record and key, and the type wanted.
  // For a list element the key is the list's and the type is the element's, as in the float64
  // case.
  struct Bad {
    const char* json;
    const char* err;
  };
  const Bad bad[] = {
      {R"({"accused_car_idx":"5"})",
       "json: cannot unmarshal string into field ProtestDraft.accused_car_idx of type int64"},
      {R"({"snapshot_fracs":[0.5,"x"]})",
       "json: cannot unmarshal string into field ProtestDraft.snapshot_fracs of type float64"},
      {R"({"window_user_override":1})",
       "json: cannot unmarshal number into field ProtestDraft.window_user_override of type bool"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.json);
    auto r = ParseProtestDraft(b.json);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, b.err);
  }
  // Cut-off JSON must give an error and not an empty draft; the wording of the message is left
  // open.
  EXPECT_FALSE(ParseProtestDraft("{"));
}

// Covers the shot list with no shots, a shot that follows no car, and a list of two shots read
// back from its file form.
TEST(ShotListJson, KeysAndRoundTrip) {
  ShotList l;
  l.ReplayFile = "r.rpy";
  // This ID is above 2147483647, so it would not survive a 32-bit signed field.
  l.SessionID = 3536128346;
  // An empty list is written as null, not []. The empty violation and rationale drop out, while
  // the empty track_layout stays.
  EXPECT_EQ(compact(ShotListToJson(l)),
            R"({"replay_file":"r.rpy","track_layout":"","session_id":3536128346,"window":{"start_frame":0,)"
            R"("peak_frame":0,"end_frame":0,"capture_start_frame":0,"duration_sec":0},"shots":null})");

  // A shot without a car keeps car_idx as null, but its empty label, car number, speed and
  // captions are left out.
  ShotSpec track;
  track.Name = "overhead_chopper";
  track.CameraGroup = "Chopper";
  track.DurationSec = 8;
  EXPECT_EQ(compact(ShotSpecToJson(track)),
            R"({"name":"overhead_chopper","start_frame":0,"target_frame":0,"duration_sec":8,)"
            R"("camera_group":"Chopper","car_idx":null})");

  // Starts from the track shot and fills keys that one omits, so the list below holds both forms
  // side by side.
  ShotSpec slow = track;
  slow.CarIdx = 5;
  slow.CarNumber = "64";
  slow.PlaySpeed = 4;
  slow.SlowMotion = true;
  slow.SkipSnapshots = true;
  slow.CaptionLines = {"a <b>"};
  l.Violation = "x";
  l.Window.Rationale = "why";
  l.Shots = {track, slow};
  std::string text = base::MarshalForFile(ShotListToJson(l));
  auto back = ParseShotList(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(base::MarshalForFile(ShotListToJson(*back)), text);
  EXPECT_NE(text.find(R"("a \u003cb\u003e")"), std::string::npos);

  // 1.5 is a JSON number but no integer, so it is refused instead of being cut to 1. The message
  // names the inner record, ShotSpec, not the list around it.
  auto bad = ParseShotList(R"({"shots":[{"car_idx":1.5}]})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "json: cannot unmarshal number into field ShotSpec.car_idx of type int64");
}

// Follows a package from plan and draft to its file text and back, including who is named as
// protester when the roster does not know the car.
TEST(ProtestPackageJson, FromPlanAndBack) {
  using namespace testsupport;  // NOLINT: the fixture builders
  Plan plan;
  plan.Replay = Replay(10, [](int) { return std::vector<replay::CarState>{}; },
                       {Driver(5, 64, "Acc Used", "", 777)}, 17);  // protester 17 not in the roster
  plan.Replay.Info.UserName = "Header User";
  plan.Replay.Info.UserID = 4242;
  plan.Audit = Audit(20);
  plan.AccusedCarIdx = 5;
  plan.Window.Rationale = "why";
  plan.List.Window = plan.Window;
  ProtestDraft draft;
  draft.ViolationType = "blocking";
  draft.Description = "He <b>blocked</b> me";
  draft.ReplayTimestamp = "page time";

  ProtestPackage p = PackageForPlan(plan, draft);
  p.ID = "pkg_0123456789ab";
  p.CreatedAt = "2026-12-31T07:00:00Z";
  p.ReplayPath = "/secret/replays/a.rpy";
  EXPECT_EQ(p.Status, "draft");
  // Car 17 has no roster entry, so its number stays empty, and the name and customer ID come from
  // the replay header's user. The accused, car 5, is filled from the roster.
  EXPECT_EQ(p.ProtesterCarIdx, 17);
  EXPECT_EQ(p.ProtesterCarNum, "");
  EXPECT_EQ(p.ProtesterName, "Header User");
  EXPECT_EQ(p.ProtesterCustID, 4242);
  EXPECT_EQ(p.AccusedCarNum, "64");
  EXPECT_EQ(p.AccusedName, "Acc Used");
  EXPECT_EQ(p.AccusedCustID, 777);
  EXPECT_EQ(p.ReplayTimestamp, "page time");

  std::string text = base::MarshalForFile(PackageToJson(p));
  // The replay path must not reach the file, since it would show the local folder names.
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_NE(text.find(R"("protester_car_number": "")"), std::string::npos);
  EXPECT_EQ(text.find("submitted_at"), std::string::npos);
  EXPECT_NE(text.find(R"("description": "He \u003cb\u003eblocked\u003c/b\u003e me")"), std::string::npos);
  auto back = ParseProtestPackage(text);
  ASSERT_TRUE(back) << back.error().message;
  // The path was not written, so it comes back empty. The texts still match below because neither
  // holds it.
  EXPECT_EQ(back->ReplayPath, "");
  EXPECT_EQ(base::MarshalForFile(PackageToJson(*back)), text);

  // Without a protester the key stays, as null.
  p.ProtesterCarIdx.reset();
  p.AuditSummary.reset();
  std::string bare = compact(PackageToJson(p));
  // The compact form has no space after the colon, unlike the file form searched above, so the two
  // patterns cannot be swapped.
  EXPECT_NE(bare.find(R"("protester_car_idx":null,"protester_car_number":"")"), std::string::npos);
  EXPECT_EQ(bare.find("audit_summary"), std::string::npos);
}

// Each stored report must come out byte for byte after reading and writing, so a change in key
// order, number format or indentation fails here.
TEST(AuditSummaryJson, GoldenReportsRoundTrip) {
  const auto golden = std::filesystem::path(STEWDESK_SOURCE_DIR) / "testdata/golden";
  for (const char* dir : {"g1", "g2", "g3"}) {
    SCOPED_TRACE(dir);
    std::string text = testsupport::ReadTestFile(golden / dir / "audit.json");
    auto a = ReplayAuditFromJson(nlohmann::json::parse(text));
    ASSERT_TRUE(a) << a.error().message;
    EXPECT_EQ(base::MarshalForOutput(audit::ReplayAuditJson(*a)), text);
  }
}

// Pins the names used inside a package folder and the lookups by violation type.
TEST(Layout, NamesAndViolations) {
  auto made = NewPackageID();
  ASSERT_TRUE(made) << made.error().message;
  std::string id = *made;
  // Four characters of "pkg_" and twelve hex digits.
  EXPECT_EQ(id.size(), 16u);
  EXPECT_TRUE(id.starts_with("pkg_"));
  // The search starts at 4 to pass the prefix, whose letters are not all hex digits.
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 4), std::string::npos);
  EXPECT_NE(NewPackageID().value(), id);
  // The first number is padded to two digits (3 gives 03), while the number at the end of a
  // screenshot name is not.
  EXPECT_EQ(ClipFileName(3, "focal_chase"), "clip_03_focal_chase.mp4");
  EXPECT_EQ(ScreenshotFileName(12, "x", 2), "shot_12_x_2.jpg");
  EXPECT_TRUE(IsScratchEntry(".local_meta.json"));
  EXPECT_TRUE(IsScratchEntry("concat.txt"));
  EXPECT_FALSE(IsScratchEntry("protest.json"));
  EXPECT_EQ(ViolationCaptionTitle("stopping_on_track"), "Stopping on Track");
  // The lookup minds letter case: with a capital B the type is not recognised and gets the
  // fallback title.
  EXPECT_EQ(ViolationCaptionTitle("Blocking"), "Other Protest");
  EXPECT_TRUE(IsKnownViolation("other"));
  EXPECT_FALSE(IsKnownViolation(""));
}

}  // namespace
}  // namespace stewdesk::protest
