/*
 * Runs ImportSetupFile on real temporary folders, right through to the installation it ends in.
 * One test follows a file from its first import through a refused repeat to a replacement with a
 * backup. A table of bad names and sizes checks that each is refused with nothing created, and the
 * last test puts links and folders where real folders or files belong. Messages are compared
 * whole, so rewording one in the code breaks these tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "internal/base/sha256.h"
#include "internal/setups/setups.h"
#include "tools/testsupport/tempdir.h"
#include "tools/testsupport/test_setup.h"

namespace stewdesk::setups {
namespace {

namespace fs = std::filesystem;
using testsupport::EntryNames;
using testsupport::kNewSetup;
using testsupport::kOldSetup;
using testsupport::ReadTestFile;
using testsupport::TempDir;
using testsupport::WriteTestFile;

TEST(Import, CopiesIntoTheCarFolderAndKeepsWhatItReplaces) {
  TempDir tmp;
  const fs::path root = tmp / "setups";
  // The root does not exist yet, so the import must make it. " MX5 " is trimmed and lowered to
  // mx5, while the file name keeps its capitals and inner space.
  auto r = ImportSetupFile(root.string(), " MX5 ", "Race Day.sto", kOldSetup, false);
  ASSERT_TRUE(r) << r.error().message;
  // InstalledPath is built on the real path of the root, so the expected path must be resolved
  // too, in case the temporary folder is reached through a link. canonical() needs an existing
  // path and so comes after the import.
  const fs::path dest = fs::canonical(root) / "mx5" / "Race Day.sto";
  EXPECT_EQ(r->RelPath, "mx5/Race Day.sto");
  EXPECT_EQ(r->InstalledPath, dest.string());
  EXPECT_EQ(r->SHA256, base::Sha256Hex(kOldSetup));
  EXPECT_EQ(r->BackupPath, "");
  EXPECT_EQ(ReadTestFile(dest), kOldSetup);

  // Without replace the existing file stays as it is; with it, it is kept
  // as a backup beside the new one.
  auto again = ImportSetupFile(root.string(), "mx5", "Race Day.sto", kNewSetup, false);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "setup file mx5/Race Day.sto already exists");
  // The attached type lets a caller tell this refusal from other failures without reading the
  // message.
  EXPECT_NE(base::As<SetupExists>(again.error()), nullptr);
  EXPECT_EQ(ReadTestFile(dest), kOldSetup);

  auto replaced = ImportSetupFile(root.string(), "mx5", "Race Day.sto", kNewSetup, true);
  ASSERT_TRUE(replaced) << replaced.error().message;
  EXPECT_EQ(ReadTestFile(dest), kNewSetup);
  ASSERT_NE(replaced->BackupPath, "");
  EXPECT_EQ(ReadTestFile(replaced->BackupPath), kOldSetup);
  // The new file and its backup make two; a third entry would be a leftover temporary file.
  EXPECT_EQ(EntryNames(dest.parent_path()).size(), 2u);
}

TEST(Import, RefusesBadNamesAndSizesWritingNothing) {
  TempDir tmp;
  const fs::path root = tmp / "setups";
  // One byte over the limit: 65536 + 1 = 65537, the size named in the last case.
  const std::string big(MaxSetupBytes + 1, 'x');
  struct Case {
    std::string dir, car, file, bytes, want;
    bool tooLarge;
  };
  // Each row spoils one argument and keeps the others valid, so the message shows which check
  // refused it. The name in the mx5\\x row has a single backslash, which the quoting in the
  // message doubles.
  const Case cases[] = {
      {"", "mx5", "a.sto", kNewSetup, "setups directory is not configured", false},
      {root.string(), "", "a.sto", kNewSetup, "invalid car directory name \"\"", false},
      {root.string(), "..", "a.sto", kNewSetup, "invalid car directory name \"..\"", false},
      {root.string(), "mx5/../x", "a.sto", kNewSetup, "invalid car directory name \"mx5/../x\"", false},
      {root.string(), "mx5\\x", "a.sto", kNewSetup, "invalid car directory name \"mx5\\\\x\"", false},
      {root.string(), "con", "a.sto", kNewSetup, "reserved car directory name \"con\"", false},
      {root.string(), "mx5", "../a.sto", kNewSetup, "invalid .sto filename \"../a.sto\"", false},
      {root.string(), "mx5", "sub/a.sto", kNewSetup, "invalid .sto filename \"sub/a.sto\"", false},
      {root.string(), "mx5", "a.txt", kNewSetup, "invalid .sto filename \"a.txt\"", false},
      {root.string(), "mx5", "aux.sto", kNewSetup, "reserved .sto filename \"aux.sto\"", false},
      {root.string(), "mx5", "a.sto", "too short", "setup file size 9 outside [16, 65536] bytes", false},
      {root.string(), "mx5", "a.sto", big, "setup file size 65537 outside [16, 65536] bytes", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    auto r = ImportSetupFile(c.dir, c.car, c.file, c.bytes, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.want);
    // Of the two size cases only the one above the maximum carries SetupTooLarge; the 9-byte one
    // must not.
    EXPECT_EQ(base::As<SetupTooLarge>(r.error()) != nullptr, c.tooLarge);
  }
  // Names and size are checked before any folder is made, so not even the root may exist now.
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(testsupport::EntryCount(tmp.path()), 0u);
}

// Links are refused wherever they are, and the refusal is the
// installation's own, with or without replace: a link is never taken for
// an existing file, nor written through.
TEST(Import, NeverThroughALink) {
  TempDir tmp;
  const fs::path root = tmp / "setups";
  const fs::path outside = tmp / "outside";
  WriteTestFile(outside / "race.sto", kOldSetup);
  // dir.sto is a folder with a valid setup name, standing where the import would put its file.
  fs::create_directories(root / "ferrari" / "dir.sto");
  fs::create_symlink(outside, root / "linkcar");
  fs::create_symlink(outside / "race.sto", root / "ferrari" / "race.sto");
  // The link leads to the real root, where ferrari is a real folder, so only the link itself can
  // be the reason for refusal.
  fs::create_symlink(root, tmp / "rootlink");
  struct Case {
    fs::path root;
    std::string car, file, want;
  };
  const Case cases[] = {
      {root, "linkcar", "race.sto", "car setups folder must be a non-symlink directory"},
      {root, "ferrari", "race.sto", "refusing to overwrite symlink or non-regular file"},
      {root, "ferrari", "dir.sto", "refusing to overwrite symlink or non-regular file"},
      {tmp / "rootlink", "ferrari", "new.sto", "setups root must be a non-symlink directory"},
  };
  for (const auto& c : cases) {
    // Without replace, setupFileExists answers no for all of these cases, so both rounds reach the
    // installation and get its message, not "already exists".
    for (bool replace : {false, true}) {
      SCOPED_TRACE(c.want + " " + c.car + "/" + c.file + (replace ? " replace" : ""));
      auto r = ImportSetupFile(c.root.string(), c.car, c.file, kNewSetup, replace);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.want);
    }
  }
  // The target behind linkcar must have gained no file, and its race.sto must keep the old bytes.
  EXPECT_EQ(EntryNames(outside), std::vector<std::string>{"race.sto"});
  EXPECT_EQ(ReadTestFile(outside / "race.sto"), kOldSetup);
  // The installation writes its temporary file before it looks at the destination, so this also
  // shows that the file is removed after a refusal.
  EXPECT_EQ(EntryNames(root / "ferrari"), (std::vector<std::string>{"dir.sto", "race.sto"}));
}

}  // namespace
}  // namespace stewdesk::setups
