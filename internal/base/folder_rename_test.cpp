/*
 * Renames real folders in temporary directories and checks both ends afterwards: the source has to
 * vanish on success and stay intact on failure, and a target that was already there has to keep
 * its content.
 */
#include "internal/base/folder_rename.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tools/testsupport/tempdir.h"

namespace stewdesk::base {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadTestFile;
using testsupport::WriteTestFile;

TEST(FolderRename, MovesTheWholeFolderAndNeverReplaces) {
  testsupport::TempDir tmp;
  const fs::path from = tmp / ".stewdesk-partial-pkg_0123456789ab", to = tmp / "pkg_0123456789ab";
  WriteTestFile(from / "clips" / "clip_01_a.mp4", "video");
  WriteTestFile(from / "protest.json", "{}");
  ASSERT_TRUE(RenameFolderNoReplace(from.string(), to.string()));
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(ReadTestFile(to / "clips" / "clip_01_a.mp4"), "video");

  // An existing target, even an empty folder (which rename(2) would
  // replace) or a file, stays; so does the source.
  for (bool emptyFolder : {true, false}) {
    SCOPED_TRACE(emptyFolder ? "empty folder" : "file");
    // Each round gets its own directory, since a refused rename leaves src and dst behind.
    testsupport::TempDir t;
    const fs::path src = t / "src", dst = t / "dst";
    WriteTestFile(src / "a.txt", "a");
    if (emptyFolder) fs::create_directory(dst);
    else WriteTestFile(dst, "mine");
    auto st = RenameFolderNoReplace(src.string(), dst.string());
    ASSERT_FALSE(st);
    // Only the prefix with both paths is compared; the cause after the colon is left open.
    EXPECT_THAT(st.error().message, testing::StartsWith("rename " + src.string() + " " + dst.string() + ": "));
    EXPECT_EQ(ReadTestFile(src / "a.txt"), "a");
    if (emptyFolder) EXPECT_TRUE(fs::is_empty(dst));
    else EXPECT_EQ(ReadTestFile(dst), "mine");
  }

  // A missing source has to fail without leaving anything under the target name.
  auto missing = RenameFolderNoReplace((tmp / "nothing").string(), (tmp / "x").string());
  EXPECT_FALSE(missing);
  EXPECT_FALSE(fs::exists(tmp / "x"));
}

}  // namespace
}  // namespace stewdesk::base
