// The plan command end to end: the built binary on copies of the golden
// cases (replays of an independent writer, plans of an independent
// implementation) and on bad input.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/testsupport/platform.h"
#include "tools/testsupport/process.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::cmd {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadTestFile;
using testsupport::RunProcess;

// The expected results are read from here, and runs work on copies, so a test never writes into
// the source tree.
const fs::path kGolden = fs::path(STEWDESK_SOURCE_DIR) / "testdata/golden";
// The files compared after a run; each has a counterpart in the plan folder of its golden case.
const char* const kPlanFiles[] = {"shot_list.json", "dossier.md", "telemetry.csv"};

// The golden case folder copied without its plan, so the run writes afresh.
fs::path copyCase(const testsupport::TempDir& tmp, const std::string& name) {
  fs::path dir = tmp / name;
  fs::copy(kGolden / name, dir, fs::copy_options::recursive);
  // A source tree can be read-only and the copy can take that over. The owner needs write access
  // to the folder to remove the old plan and make a new one. With "add" the other permission bits
  // stay as they are.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
  fs::remove_all(dir / "plan");
  return dir;
}

TEST(PlanGolden, FilesMatchByteForByte) {
  struct Case {
    const char* dir;
    std::vector<std::string> args;
  };
  // Passed on exactly as read, because the dossier is compared byte for byte.
  const std::string narrative = ReadTestFile(kGolden / "g2.description");
  // g1 relies on the default violation and car, g2 sets violation, car and description, and g3
  // changes only the violation.
  const Case cases[] = {
      {"g1", {"plan", "--replay", "31415926_golden_one.rpy", "--out", "plan"}},
      {"g2",
       {"plan", "--replay", "golden-two.rpy", "--out", "plan", "--violation", "intentional_wrecking",
        "--accused-car-idx", "62", "--description", narrative}},
      {"g3", {"plan", "--replay", "777_short.rpy", "--out", "plan", "--violation", "jump_start"}},
  };
  testsupport::TempDir tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    fs::path dir = copyCase(tmp, c.dir);
    auto argv = c.args;
    argv.insert(argv.begin(), STEWDESK_BINARY);
    // The second run reuses the folder and overwrites the files.
    for (int run = 0; run < 2; ++run) {
      // The paths in the arguments are relative, so they resolve inside the copied folder. The
      // output then names no temporary folder and can be compared with a fixed file.
      auto r = RunProcess(argv, {.workDir = dir.string()});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out, ReadTestFile(kGolden / c.dir / "plan.stdout"));
      for (const char* f : kPlanFiles) {
        SCOPED_TRACE(f);
        // The right side must come from the source tree: the plan in the copy was removed and then
        // written by the run itself.
        EXPECT_EQ(ReadTestFile(dir / "plan" / f), ReadTestFile(kGolden / c.dir / "plan" / f));
        EXPECT_EQ(testsupport::FileModeOr(dir / "plan" / f, 0644), 0644u);
      }
    }
    EXPECT_EQ(testsupport::FileModeOr(dir / "plan", 0755), 0755u);
    // Planning writes its three files only and must not leave a protest.json.
    EXPECT_FALSE(fs::exists(dir / "plan" / "protest.json"));
  }
}

// Any negative accused car index, the default -1 among them, leaves the
// choice to the planner: the plan is the one made without the flag.
TEST(PlanCommand, NegativeAccusedCarLeavesTheChoiceToThePlanner) {
  // Covers one and two dashes, and values given both after a space and after an equals sign. The
  // last value is the smallest a 64-bit integer can hold, so it must still parse.
  const std::vector<std::string> flags[] = {
      {"--accused-car-idx", "-1"},
      {"-accused-car-idx=-1"},
      {"--accused-car-idx", "-5"},
      {"--accused-car-idx=-9223372036854775808"},
  };
  testsupport::TempDir tmp;
  fs::path dir = copyCase(tmp, "g1");
  for (const auto& f : flags) {
    SCOPED_TRACE(testing::PrintToString(f));
    // Without this a run that wrote nothing would pass on the files of the round before.
    fs::remove_all(dir / "plan");
    std::vector<std::string> argv = {STEWDESK_BINARY, "plan", "--replay", "31415926_golden_one.rpy", "--out", "plan"};
    argv.insert(argv.end(), f.begin(), f.end());
    auto r = RunProcess(argv, {.workDir = dir.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The golden output of g1 was made without the flag, so a match means that the index was
    // ignored.
    EXPECT_EQ(r.out, ReadTestFile(kGolden / "g1" / "plan.stdout"));
    for (const char* file : kPlanFiles) {
      SCOPED_TRACE(file);
      EXPECT_EQ(ReadTestFile(dir / "plan" / file), ReadTestFile(kGolden / "g1" / "plan" / file));
    }
  }
}

// No --out is given, so both levels of out/plan have to be created. Index 0 is a real choice and
// not "unset": only negative values leave the car to the planner.
TEST(PlanCommand, DefaultOutputFolderAndOtherViolation) {
  testsupport::TempDir tmp;
  fs::path dir = copyCase(tmp, "g1");
  auto r = RunProcess({STEWDESK_BINARY, "plan", "-replay", "31415926_golden_one.rpy", "-violation",
                       "made_up", "-accused-car-idx", "0"},
                      {.workDir = dir.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // An unknown violation type is not refused; it gets the default set of shots.
  EXPECT_EQ(r.out, "Planned 4 shots -> out/plan\n");
  std::string shots = ReadTestFile(dir / "out/plan/shot_list.json");
  // The default set, captioned "Other Protest", accusing car 0 as asked.
  EXPECT_NE(shots.find("\"name\": \"focal_chase\""), std::string::npos);
  EXPECT_NE(shots.find("Other Protest | Accused Chase - Focus: Pace Car"), std::string::npos);
  std::string md = ReadTestFile(dir / "out/plan/dossier.md");
  // The dossier keeps the type as typed, while the shot captions use the general name.
  EXPECT_NE(md.find("- **Violation Category:** `made_up`\n"), std::string::npos);
  EXPECT_NE(md.find("- **Accused / Focal Car:** [FOCAL] Car #0 (car_idx=0,"), std::string::npos);
}

TEST(PlanCommand, Errors) {
  testsupport::TempDir tmp;
  fs::path dir = copyCase(tmp, "g3");
  // A plain file in the place of a parent folder, so creating blocker/plan must fail.
  testsupport::WriteTestFile(dir / "blocker", "a file where a folder should be");
  // Four wrong bytes followed by 600 zero bytes. The expected error quotes just those four, ABCD.
  testsupport::WriteTestFile(dir / "bad.rpy", "ABCD" + std::string(600, '\0'));
  // Makes shot_list.json a folder with something in it, so the file cannot be moved into place
  // under that name.
  testsupport::WriteTestFile(dir / "taken" / "shot_list.json" / "keep", "a folder where the file should go");

  struct Case {
    std::vector<std::string> args;
    // 1 for errors found by the command itself, 2 for flags that do not parse.
    int status;
    std::string err;  // empty: only the status is checked
  };
  const Case cases[] = {
      {{"plan"}, 1, "ERROR: --replay is required\n"},
      {{"plan", "--out", "x"}, 1, "ERROR: --replay is required\n"},
      {{"plan", "--replay", "bad.rpy"},
       1,
       "ERROR: not a Korvane replay file: expected magic \"YLPR\", got \"ABCD\"\n"},
      {{"plan", "--replay", "missing.rpy"}, 1, std::string("ERROR: open missing.rpy: ") + testsupport::FileNotFoundText() + "\n"},
      {{"plan", "--replay", "777_short.rpy", "--out", "blocker/plan"},
       1,
       "ERROR: mkdir blocker/plan: not a directory\n"},
      {{"plan", "--replay", "777_short.rpy", "--accused-car-idx", "999"},
       1,
       "ERROR: accused car index 999 is not a car of 777_short.rpy (its car indices: 0, 6, 17, 34, 53)\n"},
      // The error names the file asked for, not the temporary one.
      {{"plan", "--replay", "777_short.rpy", "--out", "taken"},
       1,
       "ERROR: rename " + fs::path("taken/shot_list.json").make_preferred().string() + ": is a directory\n"},
      {{"plan", "--accused-car-idx", "five"}, 2, ""},
      {{"plan", "--no-such-flag"}, 2, ""},
  };
  // The cases share one folder, and paths in the expected errors stay relative because each run
  // starts inside it.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto argv = c.args;
    argv.insert(argv.begin(), STEWDESK_BINARY);
    auto r = RunProcess(argv, {.workDir = dir.string()});
    EXPECT_EQ(r.status, c.status);
    // A failed run reports on the error stream only.
    EXPECT_EQ(r.out, "");
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
  }
  // Several cases fail without giving --out. The plan is assembled before any folder is made, so a
  // bad replay or car index must not leave an empty out/plan behind.
  EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
}  // namespace stewdesk::cmd
