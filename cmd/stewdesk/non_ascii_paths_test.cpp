// The audit and plan commands on a folder named outside ASCII (a Windows
// user named "José"): they read and write there, and the paths they print
// are the UTF-8 text they were given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "internal/base/u8path.h"
#include "tools/testsupport/non_ascii.h"
#include "tools/testsupport/process.h"
#include "tools/testsupport/tempdir.h"
#include "tools/testsupport/platform.h"

namespace stewdesk::cmd {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadTestFile;
using testsupport::RunProcess;

const fs::path kGolden = fs::path(STEWDESK_SOURCE_DIR) / "testdata/golden";

TEST(NonASCIIPaths, AuditAndPlanInTheFolder) {
  const fs::path golden = kGolden / "g1";
  const std::string replayName = "31415926_golden_one.rpy";
  for (const char* name : testsupport::kNonASCIIFolderNames) {
    SCOPED_TRACE(name);
    testsupport::TempDir tmp;
    const fs::path dir = tmp.path() / base::PathFromUTF8(name) / "replay";
    fs::create_directories(dir);
    fs::copy_file(golden / replayName, dir / replayName);
    const std::string folder = base::PathToUTF8(dir);
    ASSERT_NE(folder.find(name), std::string::npos) << folder;
    const std::string replay = base::PathToUTF8(dir / replayName);

    // By its full path, and by its name from inside the folder.
    auto byPath = RunProcess({STEWDESK_BINARY, "audit", replay});
    EXPECT_EQ(byPath.status, 0) << byPath.err;
    EXPECT_EQ(byPath.out, ReadTestFile(golden / "audit.json"));
    auto inside = RunProcess({STEWDESK_BINARY, "audit", "--replay", replayName}, {.workDir = folder});
    EXPECT_EQ(inside.status, 0) << inside.err;
    EXPECT_EQ(inside.out, ReadTestFile(golden / "audit.json"));

    // The output folder is made there and named as given.
    const std::string out = base::PathToUTF8(dir / "plan");
    auto plan = RunProcess({STEWDESK_BINARY, "plan", "--replay", replay, "--out", out});
    EXPECT_EQ(plan.status, 0) << plan.err;
    EXPECT_EQ(plan.err, "");
    EXPECT_EQ(plan.out, "Planned 4 shots -> " + out + "\n");
    for (const char* f : {"shot_list.json", "dossier.md", "telemetry.csv"}) {
      SCOPED_TRACE(f);
      EXPECT_EQ(ReadTestFile(dir / "plan" / f), ReadTestFile(golden / "plan" / f));
    }

    // A missing replay there is named in the error as given.
    const std::string missing = base::PathToUTF8(dir / "missing.rpy");
    auto gone = RunProcess({STEWDESK_BINARY, "audit", missing});
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.err, "ERROR: open " + missing + ": " + testsupport::FileNotFoundText() + "\n");
  }
}

}  // namespace
}  // namespace stewdesk::cmd
