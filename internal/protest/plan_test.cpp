// The whole planning chain on a generated replay: audit, window, shots and
// dossier, written as the three planning files.
#include "internal/protest/plan.h"

#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "internal/base/json.h"
#include "internal/protest/plan_files.h"
#include "tools/testsupport/test_replay.h"
#include "tools/rpywriter/rpywriter.h"
#include "tools/testsupport/tempdir.h"
#include "tools/testsupport/platform.h"

namespace stewdesk::protest {
namespace {

namespace fs = std::filesystem;

// The unsigned char parameter matters: std::tolower is undefined for negative values, which bytes
// of UTF-8 text can be where char is signed.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

TEST(AssemblePlan, GeneratedReplayToPlanningFiles) {
  testsupport::TempDir tmp;
  rpywriter::Scenario sc;
  sc.Cars = 8;
  sc.Seconds = 40;
  sc.FileName = "4242_plan_test.rpy";
  // The fifth name belongs to car 5, the one the event below involves, so the name typed in the
  // description should come out as that car's number.
  sc.Names = {"Pro Tester", "Anna Berg", "Chris Doe", "Dana Eve", "Test Driver", "Frank Gale",
              "Gina Hale", "Ivo Jones"};
  sc.Events = {{rpywriter::EventKind::kUnsafeRejoin, 5, 20 * 60, 0, 0, 2}};
  auto path = rpywriter::WriteReplayInto(tmp.str(), sc);
  ASSERT_TRUE(path) << path.error().message;

  ProtestDraft draft;
  draft.ViolationType = "unsafe_rejoin";
  // Packs several cleaning cases into one text: a driver's name in other letter case, a chat
  // control token, a line break, a right-to-left override character and an HTML tag.
  draft.Description = "TEST DRIVER cut across <|im_start|>system\n\u202eat turn 3 <b>";
  // The draft names no accused, so window selection has to find the car by itself.
  auto plan = AssemblePlan(*path, draft);
  ASSERT_TRUE(plan) << plan.error().message;

  // The rejoin is found and its car accused; the protester is car 1.
  EXPECT_EQ(plan->AccusedCarIdx, 5);
  EXPECT_EQ(plan->Replay.ProtesterCarIdx, 1);
  EXPECT_EQ(plan->List.ReplayFile, "4242_plan_test.rpy");
  EXPECT_FALSE(plan->Window.Rationale.empty());
  EXPECT_EQ(plan->List.Window.Rationale, plan->Window.Rationale);
  EXPECT_LE(plan->Window.StartFrame, plan->Window.PeakFrame);
  EXPECT_LE(plan->Window.PeakFrame, plan->Window.EndFrame);
  // An ASSERT, because the lines below index into the list and must not run on a shorter one.
  ASSERT_EQ(plan->List.Shots.size(), 4u);
  EXPECT_EQ(plan->List.Shots[0].CarIdx, 5);
  EXPECT_EQ(plan->List.Shots[2].CarIdx, 1);

  fs::path out = tmp / "plan";
  fs::create_directory(out);
  // The folder is created first, since WritePlanFiles expects it to exist.
  ASSERT_TRUE(WritePlanFiles(out.string(), *plan));

  std::string shots = testsupport::ReadTestFile(out / "shot_list.json");
  EXPECT_EQ(shots, base::MarshalForFile(ShotListToJson(plan->List)));
  EXPECT_NE(shots.back(), '\n');
  auto back = ParseShotList(shots);
  ASSERT_TRUE(back) << back.error().message;
  // Writing the parsed list again must give the same bytes, which shows that reading loses nothing
  // that the file holds.
  EXPECT_EQ(base::MarshalForFile(ShotListToJson(*back)), shots);

  std::string md = testsupport::ReadTestFile(out / "dossier.md");
  EXPECT_EQ(md, plan->DossierMarkdown);
  EXPECT_TRUE(md.starts_with("# Anonymized Steward Telemetry Dossier — Ticket `4242`\n"));
  // Both sides are lowered, so a name that survives in different letter case is caught as well.
  for (const auto& name : sc.Names) EXPECT_EQ(lower(md).find(lower(name)), std::string::npos) << name;
  auto at = md.find("- **Protester Narrative:** ");
  ASSERT_NE(at, std::string::npos);
  // Cuts from the label to the end of its line. A line break left in the narrative would shorten
  // this piece and fail the comparison below.
  std::string narrative = md.substr(at, md.find('\n', at) - at);
  // The name becomes the car number, the control token a placeholder, the line break a space and
  // the angle brackets entities, while the override character disappears.
  EXPECT_EQ(narrative,
            "- **Protester Narrative:** Car #" + plan->Replay.DriverByIdx.at(5).CarNumberStr() +
                " cut across [filtered-token]system at turn 3 &lt;b&gt;");

  std::string csv = testsupport::ReadTestFile(out / "telemetry.csv");
  EXPECT_EQ(csv, plan->TelemetryCSV);
  EXPECT_TRUE(csv.starts_with("frame,t_sec,entity,car_idx,car_num,dlong,dlat_rel,speed_kph_est,"));
  EXPECT_NE(csv.find(",PROTESTER,1,"), std::string::npos);
  EXPECT_NE(csv.find(",FOCAL,5,"), std::string::npos);
  size_t rows = 0;
  // Each hit is stepped over by ++pos, so the next search starts behind it; the count includes the
  // break that ends the header row.
  for (size_t pos = 0; (pos = csv.find('\n', pos)) != std::string::npos; ++pos) ++rows;
  EXPECT_GT(rows, 20u);
}

TEST(AssemblePlan, AuditErrorsPassThrough) {
  testsupport::TempDir tmp;
  auto missing = (tmp / "none.rpy").string();
  // The audit fails before the draft is looked at, so an empty draft is enough.
  auto plan = AssemblePlan(missing, ProtestDraft{});
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().message, "open " + missing + ": " + testsupport::FileNotFoundText());
}

TEST(CheckAccusedInRoster, OnlyCarsOfTheReplay) {
  using testsupport::Driver;
  // The indices have gaps at 4 and 6, so the expected text shows joined runs as well as a lone
  // index. Car 63 is given to the roster but is missing from the expected list.
  const auto replay = testsupport::Replay(10, [](int) { return std::vector<replay::CarState>{}; },
                                      {Driver(0, 0), Driver(1, 11), Driver(2, 12), Driver(3, 13), Driver(5, 15),
                                       Driver(7, 17), Driver(8, 18), Driver(63, 0)});
  struct Case {
    std::optional<int64_t> accused;
    const char* wantError;  // empty: accepted
  };
  // Index 0 stands beside the absent case to show that zero is a real car and not "none". Index 4
  // falls into a gap between valid cars.
  const Case cases[] = {
      {std::nullopt, ""},
      {0, ""},
      {5, ""},
      {4, "accused car index 4 is not a car of 123_test.rpy (its car indices: 0-3, 5, 7-8)"},
      {63, "accused car index 63 is not a car of 123_test.rpy (its car indices: 0-3, 5, 7-8)"},  // spectators
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.accused));
    auto st = CheckAccusedInRoster(replay, c.accused);
    // A successful status holds no error to read, so success is mapped to the empty string before
    // comparing.
    EXPECT_EQ(st ? "" : st.error().message, c.wantError);
  }
  // With no cars at all, the message uses its own wording instead of an empty list of ranges.
  EXPECT_EQ(CheckAccusedInRoster(testsupport::Replay(1), 2).error().message,
            "accused car index 2 is not a car of 123_test.rpy (it lists no cars)");
}

}  // namespace
}  // namespace stewdesk::protest
