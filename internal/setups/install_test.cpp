/*
 * Runs installations against a real temporary folder and compares the returned result, the stored
 * bytes, the file modes and the folder listing with what is expected. Plain cases go through
 * SafeInstallSetup or InstallDownloadedSetup. Cases about order and failure go through
 * safeInstallSetupWith, whose InstallOps carries a rename lambda: it runs in the middle of the
 * installation, so it can look at the disk at that moment or report an error in place of renaming.
 * The listings matter as much as the results, since they show leftover temporary and backup files.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/base/error.h"
#include "internal/base/sha256.h"
#include "internal/setups/internal.h"
#include "internal/setups/setups.h"
#include "internal/setups/vault_client.h"
#include "tools/testsupport/fake_clock.h"
#include "tools/testsupport/platform.h"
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

TEST(Install, NewFileAndReplacement) {
  TempDir tmp;
  std::string root = (tmp / "a" / "setups").string();
  // The names are padded on purpose: all three come back trimmed, the car folder also in lower
  // case, while "Shared" keeps its capital. Neither "a" nor "setups" exists yet, so the
  // installation has to create the whole chain.
  auto r = SafeInstallSetup(root, " Ferrari ", " Shared ", " race.sto ", kOldSetup, base::Sha256Hex(kOldSetup));
  ASSERT_TRUE(r) << r.error().message;
  // The installer reports real paths, so the expected one must be canonical too, or a temporary
  // folder reached through a link would not compare equal. canonical needs an existing path, hence
  // the place after the installation.
  fs::path dest = fs::canonical(root) / "ferrari" / "Shared" / "race.sto";
  EXPECT_EQ(r->InstalledPath, dest.string());
  EXPECT_EQ(r->RelPath, "ferrari/Shared/race.sto");
  EXPECT_EQ(r->BackupPath, "");
  EXPECT_EQ(r->SHA256, base::Sha256Hex(kOldSetup));
  EXPECT_EQ(r->SizeBytes, static_cast<int64_t>(kOldSetup.size()));
  EXPECT_EQ(ReadTestFile(dest), kOldSetup);
  EXPECT_EQ(testsupport::FileModeOr(dest, 0644), 0644u);
  EXPECT_EQ(EntryNames(dest.parent_path()), std::vector<std::string>{"race.sto"});

  // Replacing: the old file stays beside the new one as an owner-only backup,
  // and the destination is present with the old content up to the rename.
  InstallOps ops = defaultInstallOps();
  // Proves that the lambda saw the final rename; without it, the expectations inside could be
  // skipped unnoticed.
  bool checked = false;
  testsupport::FakeClock clock;
  clock.Advance(std::chrono::nanoseconds(123));
  InstallOps watching{[&](const fs::path& from, const fs::path& to) {
                        // The backup is renamed through the same function, but to a ".bak." name,
                        // so this condition leaves it alone.
                        if (to == dest) {
                          EXPECT_EQ(ReadTestFile(dest), kOldSetup);
                          EXPECT_EQ(ReadTestFile(from), kNewSetup);
                          checked = true;
                        }
                        // The real rename still has to happen, or the checks after the
                        // installation would find the old content.
                        return ops.rename(from, to);
                      },
                      &clock};
  auto r2 = safeInstallSetupWith(watching, root, "ferrari", "Shared", "race.sto", kNewSetup, base::Sha256Hex(kNewSetup));
  ASSERT_TRUE(r2) << r2.error().message;
  EXPECT_TRUE(checked);
  EXPECT_EQ(ReadTestFile(dest), kNewSetup);
  // The fake clock starts at 1767225600 seconds, and the 123 nanoseconds added above become the
  // last digits: 1767225600 * 10^9 + 123.
  EXPECT_EQ(r2->BackupPath, dest.string() + ".bak.1767225600000000123");  // the clock's nanoseconds
  EXPECT_EQ(ReadTestFile(r2->BackupPath), kOldSetup);
  EXPECT_EQ(testsupport::FileModeOr(r2->BackupPath, 0600), 0600u);
  EXPECT_EQ(EntryNames(dest.parent_path()).size(), 2u);  // no temporary file left
}

TEST(Install, UpperCaseDigestAndNoSubfolder) {
  TempDir tmp;
  std::string digest = base::Sha256Hex(kNewSetup);
  // toupper is undefined for negative values other than EOF, so the character passes through
  // unsigned char first.
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Capitals and outer blanks in the expected digest must not count as a mismatch, although
  // Sha256Hex itself writes lower case.
  auto r = SafeInstallSetup(tmp.str(), "mx5", "", "Race.STO", kNewSetup, "  " + digest + " ");
  ASSERT_TRUE(r) << r.error().message;
  // An empty subfolder drops the middle part of the path instead of leaving "mx5//Race.STO", and
  // the file name keeps its letter case, unlike the car folder.
  EXPECT_EQ(r->RelPath, "mx5/Race.STO");
  EXPECT_EQ(ReadTestFile(tmp / "mx5" / "Race.STO"), kNewSetup);
}

// A download goes only into the folder of the environment it was made for;
// one that names no environment goes anywhere.
TEST(Install, DownloadOfAnotherEnvironmentIsRefused) {
  TempDir tmp;
  DownloadedSetup dl;
  dl.CarDir = "mx5";
  dl.Filename = "race.sto";
  // 64 bytes lie within [16, 65536] and the digest below fits them, so the environment is the one
  // thing left to refuse.
  dl.Bytes = std::string(64, 'a');
  dl.SHA256 = base::Sha256Hex(dl.Bytes);
  dl.KorvaneEnv = "alpha";
  auto refused = InstallDownloadedSetup(tmp.str(), "members", dl, "Shared");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "downloaded setup environment mismatch: alpha");
  // The typed error has to be there before the next line dereferences it; a null pointer ends the
  // test here.
  ASSERT_NE(base::As<DownloadEnvMismatch>(refused.error()), nullptr);
  EXPECT_EQ(base::As<DownloadEnvMismatch>(refused.error())->DownloadEnv, "alpha");
  // The car folder is missing after the refusal, so the environment was compared before any folder
  // was made.
  EXPECT_FALSE(fs::exists(tmp / "mx5"));
  // The matching name and the empty one are both accepted. The second round finds the file of the
  // first already in place.
  for (const char* env : {"alpha", ""}) {
    dl.KorvaneEnv = env;
    auto ok = InstallDownloadedSetup(tmp.str(), "alpha", dl, "Shared");
    ASSERT_TRUE(ok) << env << ": " << ok.error().message;
    EXPECT_EQ(ReadTestFile(tmp / "mx5" / "Shared" / "race.sto"), dl.Bytes);
  }
}

TEST(Install, RefusedBeforeWriting) {
  TempDir tmp;
  std::string root = (tmp / "setups").string();
  std::string good = base::Sha256Hex(kNewSetup);
  struct Case {
    std::string root, car, subdir, file, bytes, digest, want;
  };
  // Each row spoils one argument and keeps the others valid, so the message tells which check
  // answered. The payloads of 15 and 65537 bytes lie one step outside the bounds and carry their
  // own correct digests, which rules out a digest mismatch as the reason. A digest of 63
  // characters is answered like an empty one; the last row has a well-formed digest of other
  // content.
  const Case cases[] = {
      {" ", "ferrari", "", "race.sto", kNewSetup, good, "setups directory is not configured"},
      {root, "fer/rari", "", "race.sto", kNewSetup, good, "invalid car directory name \"fer/rari\""},
      {root, "con", "", "race.sto", kNewSetup, good, "reserved car directory name \"con\""},
      {root, "ferrari", "..", "race.sto", kNewSetup, good, "invalid setup subdirectory \"..\""},
      {root, "ferrari", "", "../race.sto", kNewSetup, good, "invalid .sto filename \"../race.sto\""},
      {root, "ferrari", "", "race.sto", std::string(15, 'x'), base::Sha256Hex(std::string(15, 'x')),
       "setup payload size 15 outside [16, 65536] bytes"},
      {root, "ferrari", "", "race.sto", std::string(65537, 'x'), base::Sha256Hex(std::string(65537, 'x')),
       "setup payload size 65537 outside [16, 65536] bytes"},
      {root, "ferrari", "", "race.sto", kNewSetup, "", "expected SHA-256 digest is required"},
      {root, "ferrari", "", "race.sto", kNewSetup, good.substr(1), "expected SHA-256 digest is required"},
      {root, "ferrari", "", "race.sto", kNewSetup, base::Sha256Hex(kOldSetup),
       "setup SHA-256 mismatch: got " + good + " want " + base::Sha256Hex(kOldSetup)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    auto r = SafeInstallSetup(c.root, c.car, c.subdir, c.file, c.bytes, c.digest);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.want);
    // Looks at the shared root and not at c.root, which is blank in the first row. A folder made
    // by one row would also fail the rows after it.
    EXPECT_FALSE(fs::exists(root));  // nothing was created
  }
}

TEST(Install, NeverLeavesTheSetupsFolder) {
  TempDir tmp;
  fs::path root = tmp / "setups";
  fs::path outside = tmp / "outside";
  fs::create_directories(outside);
  fs::create_directories(root / "ferrari" / "Shared");
  // This file is the witness: if a link were followed, its content or the listing of its folder
  // would change.
  WriteTestFile(outside / "race.sto", kOldSetup);
  // The links sit at each depth an installation walks through: the root, the car folder, the
  // subfolder and the file itself. The plain file "filecar" and the folder "dir.sto" add entries
  // that are no links but still of the wrong type.
  fs::create_symlink(outside, tmp / "rootlink");
  fs::create_symlink(outside, root / "linkcar");
  WriteTestFile(root / "filecar", "x");
  fs::create_symlink(outside, root / "ferrari" / "linksub");
  fs::create_symlink(outside / "race.sto", root / "ferrari" / "Shared" / "race.sto");
  fs::create_directories(root / "ferrari" / "Shared" / "dir.sto");
  std::string d = base::Sha256Hex(kNewSetup);
  struct Case {
    fs::path root;
    std::string car, subdir, file, want;
  };
  const Case cases[] = {
      {tmp / "rootlink", "ferrari", "", "race.sto", "setups root must be a non-symlink directory"},
      {root, "linkcar", "", "race.sto", "car setups folder must be a non-symlink directory"},
      {root, "filecar", "", "race.sto", "car setups folder must be a non-symlink directory"},
      {root, "ferrari", "linksub", "race.sto", "target setup subfolder must be a non-symlink directory"},
      {root, "ferrari", "Shared", "race.sto", "refusing to overwrite symlink or non-regular file"},
      {root, "ferrari", "Shared", "dir.sto", "refusing to overwrite symlink or non-regular file"},
  };
  for (const auto& c : cases) {
    // Several rows expect the same message, so the trace adds the car and subfolder to tell them
    // apart.
    SCOPED_TRACE(c.want + " " + c.car + "/" + c.subdir);
    auto r = SafeInstallSetup(c.root.string(), c.car, c.subdir, c.file, kNewSetup, d);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.want);
  }
  // Following "rootlink", for example, would have made a "ferrari" folder in here.
  EXPECT_EQ(EntryNames(outside), std::vector<std::string>{"race.sto"});
  EXPECT_EQ(ReadTestFile(outside / "race.sto"), kOldSetup);
  // No temporary or backup file was left next to the refused destinations.
  EXPECT_EQ(EntryNames(root / "ferrari" / "Shared"), (std::vector<std::string>{"dir.sto", "race.sto"}));
}

// The backup appears under its ".bak." name only whole and owner-only: at
// the moment of that rename the copy is complete and 0600, and no ".bak."
// file exists yet. A failed rename leaves no copy at all.
TEST(Install, BackupTakesItsNameOnlyWhenComplete) {
  for (bool renameFails : {false, true}) {
    SCOPED_TRACE(renameFails);
    TempDir tmp;
    fs::path dir = tmp / "ferrari";
    WriteTestFile(dir / "race.sto", kOldSetup);
    // The old file is readable by others, so the 0600 seen on the backup cannot simply have been
    // taken over from it.
    fs::permissions(dir / "race.sto", fs::perms(0644));
    std::vector<std::string> seen;
    InstallOps ops{[&](const fs::path& from, const fs::path& to) -> std::error_code {
      // The rename of the new file over the destination passes through untouched; just the step to
      // the ".bak." name is recorded.
      if (to.string().find(".bak.") == std::string::npos) return defaultInstallOps().rename(from, to);
      bool bakBefore = false;
      // The unfinished copy does not count itself here: its name begins with ".sto-bak-", which
      // does not contain ".bak.".
      for (const auto& n : EntryNames(dir)) bakBefore |= n.find(".bak.") != std::string::npos;
      // Nine characters are exactly ".sto-bak-", which cuts off the part of the temporary name
      // that the test cannot predict. to_string prints the mode in decimal, so 0600 appears as 384
      // both here and in the expected text.
      seen.push_back(from.filename().string().substr(0, 9) + " " + std::to_string(testsupport::FileModeOr(from, 0600)) + " " +
                     ReadTestFile(from) + (bakBefore ? " bak-before" : ""));
      // Nothing is renamed in this case, so the copy still lies under its temporary name and the
      // installer has to remove it.
      if (renameFails) return std::make_error_code(std::errc::io_error);
      return defaultInstallOps().rename(from, to);
    }};
    auto r = safeInstallSetupWith(ops, tmp.str(), "ferrari", "", "race.sto", kNewSetup, base::Sha256Hex(kNewSetup));
    // A single element also proves that one rename to a ".bak." name took place, not two.
    EXPECT_EQ(seen, std::vector<std::string>{".sto-bak- " + std::to_string(0600) + " " + kOldSetup});
    if (renameFails) {
      ASSERT_FALSE(r);
      // These ops keep the real clock, so the digits after ".bak." are unknown and the message is
      // compared up to there.
      EXPECT_TRUE(r.error().message.starts_with("backup existing setup: rename " +
                                                (fs::canonical(dir) / "race.sto.bak.").string()))
          << r.error().message;
      EXPECT_EQ(EntryNames(dir), std::vector<std::string>{"race.sto"});
      EXPECT_EQ(ReadTestFile(dir / "race.sto"), kOldSetup);
      continue;
    }
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(ReadTestFile(r->BackupPath), kOldSetup);
    EXPECT_EQ(testsupport::FileModeOr(r->BackupPath, 0600), 0600u);
    EXPECT_EQ(EntryNames(dir).size(), 2u);  // race.sto and its backup, no temporary file
  }
}

TEST(Install, FailedFinalRenameKeepsThePreviousFile) {
  TempDir tmp;
  fs::path dir = tmp / "ferrari";
  WriteTestFile(dir / "race.sto", kOldSetup);
  // Only the rename over the destination fails; the message names the
  // destination, not the temporary file.
  InstallOps failing{[](const fs::path& from, const fs::path& to) {
    // The whole file name is compared, so the backup's "race.sto.bak." name does not match and
    // that step succeeds.
    if (to.filename() == "race.sto") return std::make_error_code(std::errc::io_error);
    return defaultInstallOps().rename(from, to);
  }};
  auto r = safeInstallSetupWith(failing, tmp.str(), "ferrari", "", "race.sto", kNewSetup, base::Sha256Hex(kNewSetup));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "rename " + (fs::canonical(dir) / "race.sto").string() + ": " +
                                 base::ErrorCodeText(std::make_error_code(std::errc::io_error)));
  // The backup had already been finished when the final rename failed, so this listing shows that
  // it was removed again along with the temporary file.
  EXPECT_EQ(EntryNames(dir), std::vector<std::string>{"race.sto"});
  EXPECT_EQ(ReadTestFile(dir / "race.sto"), kOldSetup);

  // Should the destination be gone when the final rename fails, the backup
  // takes its place again.
  InstallOps ops = defaultInstallOps();
  fs::path dest = fs::canonical(dir) / "race.sto";
  InstallOps losing{[&](const fs::path& from, const fs::path& to) {
    // The check of the source name lets a rename of the backup to the same destination through,
    // since that name starts with "race.sto". Failing on the destination alone would block the
    // recovery under test.
    if (to == dest && from.filename().string().starts_with(".sto-")) {
      fs::remove(dest);
      return std::make_error_code(std::errc::io_error);
    }
    return ops.rename(from, to);
  }};
  auto lost = safeInstallSetupWith(losing, tmp.str(), "ferrari", "", "race.sto", kNewSetup, base::Sha256Hex(kNewSetup));
  ASSERT_FALSE(lost);
  // One entry with the old content means that the backup went back under its own name and left no
  // ".bak." file behind.
  EXPECT_EQ(EntryNames(dir), std::vector<std::string>{"race.sto"});
  EXPECT_EQ(ReadTestFile(dir / "race.sto"), kOldSetup);
}

}  // namespace
}  // namespace stewdesk::setups
