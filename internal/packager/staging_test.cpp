/*
 * Tries the staging names and both deletions on real folders in a temporary directory. The first
 * test runs a table of names, then one scan over a mix of folders, a file and a link. The second
 * deletes one of two packages, checks what is left beside it, and deletes it again to see the
 * error.
 */
#include "internal/packager/staging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tools/testsupport/tempdir.h"

namespace stewdesk::packager {
namespace {

namespace fs = std::filesystem;
using testsupport::WriteTestFile;

TEST(Staging, OnlyItsOwnFoldersAreRecognisedAndRemoved) {
  EXPECT_EQ(StagingFolderName("pkg_0123456789ab"), ".stewdesk-partial-pkg_0123456789ab");
  struct Case {
    const char* name;
    bool staging;
  };
  constexpr Case kCases[] = {
      {".stewdesk-partial-pkg_0123456789ab", true},
      {"pkg_0123456789ab", false},                       // a package
      {".stewdesk-partial-pkg_0123456789AB", false},     // ids are lower-case
      {".stewdesk-partial-pkg_0123456789a", false},      // too short
      {".stewdesk-partial-pkg_0123456789abc", false},    // too long
      {".stewdesk-partial-my_0123456789ab", false},      // not a package id
      {"stewdesk-partial-pkg_0123456789ab", false},      // no leading dot
      {".stewdesk-partial-pkg_0123456789ab.old", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsStagingFolderName(c.name), c.staging);
  }

  testsupport::TempDir tmp;
  const fs::path out = tmp / "out";
  // One staging folder with nested content and one empty one: both must go and both count, which
  // makes the 2 expected below.
  WriteTestFile(out / ".stewdesk-partial-pkg_000000000001" / "clips" / "clip_01_a.mp4", "v");
  fs::create_directories(out / ".stewdesk-partial-pkg_000000000002");
  WriteTestFile(out / "pkg_000000000003" / "protest.json", "{}");
  WriteTestFile(out / ".stewdesk-partial-pkg_000000000004", "a file of that name is not ours");
  // X and Y are not lower-case hex digits, so this folder fails the name test and keeps its
  // content.
  WriteTestFile(out / ".stewdesk-partial-pkg_0000000000XY" / "keep", "k");
  WriteTestFile(tmp / "elsewhere" / "keep", "k");
  std::error_code noLinks;  // MinGW makes no links: then the case is simply absent
  // The error_code overload keeps a failed link from throwing. Where the link exists,
  // elsewhere/keep shows that the scan did not delete through it.
  fs::create_directory_symlink(tmp / "elsewhere", out / ".stewdesk-partial-pkg_000000000005", noLinks);

  EXPECT_EQ(RemoveStagingFolders(out.string()), 2);
  EXPECT_FALSE(fs::exists(out / ".stewdesk-partial-pkg_000000000001"));
  EXPECT_FALSE(fs::exists(out / ".stewdesk-partial-pkg_000000000002"));
  EXPECT_TRUE(fs::exists(out / "pkg_000000000003" / "protest.json"));
  EXPECT_TRUE(fs::is_regular_file(out / ".stewdesk-partial-pkg_000000000004"));
  EXPECT_TRUE(fs::exists(out / ".stewdesk-partial-pkg_0000000000XY" / "keep"));
  EXPECT_TRUE(fs::exists(tmp / "elsewhere" / "keep"));
  // A folder that cannot be opened ends the scan at once with 0 removed.
  EXPECT_EQ(RemoveStagingFolders((tmp / "missing").string()), 0);
}

TEST(Staging, ADeletedPackageGoesWholeAndLeavesNothing) {
  testsupport::TempDir tmp;
  const fs::path out = tmp / "out";
  // The name is no valid package id, which RemovePackageFolder does not look at: only the name it
  // renames to has the fixed shape.
  WriteTestFile(out / "pkg_old" / "protest.json", "{}");
  WriteTestFile(out / "pkg_old" / "clips" / "clip_01_a.mp4", "v");
  WriteTestFile(out / "pkg_other" / "protest.json", "{}");
  ASSERT_TRUE(RemovePackageFolder((out / "pkg_old").string()));
  // Only pkg_other remains. A folder left under its staging name would make this 2.
  EXPECT_EQ(testsupport::EntryCount(out), 1u);
  EXPECT_TRUE(fs::exists(out / "pkg_other" / "protest.json"));

  // The second deletion stops at the rename because the source is gone, so its error comes back
  // unchanged and no staging folder appears.
  auto missing = RemovePackageFolder((out / "pkg_old").string());
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().message, testing::StartsWith("rename " + (out / "pkg_old").string() + " "));
  EXPECT_EQ(testsupport::EntryCount(out), 1u);
}

}  // namespace
}  // namespace stewdesk::packager
