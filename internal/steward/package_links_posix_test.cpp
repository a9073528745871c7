// A clip or still reached through a link is not a file of the package.
#include <filesystem>

#include <gtest/gtest.h>

#include "internal/steward/checks.h"
#include "internal/steward/export.h"
#include "internal/steward/read_evidence.h"
#include "tools/testsupport/fake_clock.h"
#include "tools/testsupport/tempdir.h"
#include "tools/testsupport/test_package.h"

namespace stewdesk::steward {
namespace {

namespace fs = std::filesystem;

// Each case swaps real package content for a link, then expects two things: the integrity check
// fails with a message that names the link, and the export refuses to write.
TEST(PackageLinks, ClipOutsideThePackageThroughALinkFailsAndIsNeverExported) {
  struct Case {
    const char* name;
    void (*link)(const fs::path& dir, const fs::path& outside);
    const char* problem;
  };
  const Case cases[] = {
      {"clip is a link",
       [](const fs::path& dir, const fs::path& outside) {
         // The real clip has to go first, since a link can't be created at a path that is already
         // taken.
         fs::remove(dir / "clips" / "clip_01_focal_far_chase.mp4");
         fs::create_symlink(outside / "secret.mp4", dir / "clips" / "clip_01_focal_far_chase.mp4");
       },
       "clips/clip_01_focal_far_chase.mp4 is a link, not a file of the package"},
      {"clips folder is a link",
       [](const fs::path& dir, const fs::path& outside) {
         // The clips keep their names and contents and are still ordinary files. Only the folder
         // on the way to them is a link, so looking at the last part of the path alone would not
         // catch this case.
         fs::rename(dir / "clips", outside / "clips");
         fs::create_directory_symlink(outside / "clips", dir / "clips");
       },
       "clips/clip_01_focal_far_chase.mp4 is reached through a link (clips is one)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir tmp;
    fs::create_directories(tmp / "outside");
    // The target exists and has content, so the check can't fail merely because the clip is
    // missing or empty.
    testsupport::WriteTestFile(tmp / "outside" / "secret.mp4", "not part of the protest");
    const fs::path dir = testsupport::WriteTestPackage(tmp / "pkg_0000000000aa");
    c.link(dir, tmp / "outside");
    auto pc = ReadPackage(dir.string());
    // Reading still succeeds with a link in place; it is the integrity check, last in the report,
    // that turns the package down.
    ASSERT_TRUE(pc.has_value());
    const CheckReport r = RunChecks(*FindProfile(BuiltinProfiles(), "standard"), pc->Facts, testsupport::FakeClock::kStart);
    EXPECT_EQ(r.Checks.back().Id, "integrity");
    EXPECT_EQ(r.Checks.back().Status, CheckStatus::kFail);
    EXPECT_NE(r.Checks.back().Message.find(c.problem), std::string::npos) << r.Checks.back().Message;
    EXPECT_FALSE(r.Ok);

    auto written = WriteExport(*pc, r, (tmp / "exports" / "out.zip").string());
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().message.find("the package is not whole"), std::string::npos);
    // A refused export must leave no archive behind.
    EXPECT_FALSE(fs::exists(tmp / "exports" / "out.zip"));
  }
}

}  // namespace
}  // namespace stewdesk::steward
