/*
 * Exercises the folder scan against real files and links in a temporary directory, then the JSON
 * text of its records. The first test builds one tree that mixes acceptable entries with ones that
 * break a single rule, and compares the complete list of paths before looking at single records.
 * The others cover unusual root folders and the exact serialised form.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/base/json.h"
#include "internal/base/sha256.h"
#include "internal/setups/internal.h"
#include "internal/setups/setups.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::setups {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteTestFile;

// Keeps the order of the list, so comparing the result checks the sorting as well as the
// selection.
std::vector<std::string> relPaths(const std::vector<LocalSetup>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.RelPath);
  return out;
}

// The pointer refers into the given list, so that list must outlive it. An absent path gives
// nullptr.
const LocalSetup* find(const std::vector<LocalSetup>& list, const std::string& rel) {
  for (const auto& s : list) {
    if (s.RelPath == rel) return &s;
  }
  return nullptr;
}

// Most files are 20 bytes, well within the size bounds, so a missing one was rejected for its
// name, place or link and not for its size.
TEST(Scan, ListsOnlyFilesThatFollowTheRules) {
  TempDir tmp;
  fs::path r = tmp / "setups";
  // These four sizes sit on and just beyond the bounds: 16 and 65536 are accepted, 15 and 65537
  // are listed without a digest.
  WriteTestFile(r / "ferrari" / "race.sto", std::string(16, 'a'));
  WriteTestFile(r / "ferrari" / "max.sto", std::string(65536, 'b'));
  WriteTestFile(r / "ferrari" / "small.sto", std::string(15, 'c'));
  WriteTestFile(r / "ferrari" / "huge.sto", std::string(65537, 'd'));
  WriteTestFile(r / "ferrari" / "Shared" / "shared.sto", std::string(20, 'e'));
  WriteTestFile(r / "ferrari" / "Shared" / "deeper" / "deep.sto", std::string(20, 'f'));
  WriteTestFile(r / "ferrari" / "notes.txt", std::string(20, 'g'));
  WriteTestFile(r / "ferrari" / "race.sto.bak.1767000000000000000", std::string(20, 'h'));
  WriteTestFile(r / "ferrari" / ".sto-abcd.tmp", std::string(20, 'i'));
  WriteTestFile(r / "ferrari" / "bad..dir" / "x.sto", std::string(20, 'j'));
  // Needs a case-sensitive file system: elsewhere this folder would be the same as "ferrari" and
  // upper.sto would show up in the list.
  WriteTestFile(r / "Ferrari" / "upper.sto", std::string(20, 'k'));
  WriteTestFile(r / "con" / "reserved.sto", std::string(20, 'l'));
  WriteTestFile(r / "loose.sto", std::string(20, 'm'));
  WriteTestFile(r / "audi" / "a.sto", std::string(20, 'n'));
  // Links at every level are skipped, wherever they point.
  WriteTestFile(tmp / "outside" / "secret.sto", std::string(20, 'o'));
  // The target has a valid name and size, so only the link check keeps it out.
  fs::create_symlink(tmp / "outside" / "secret.sto", r / "ferrari" / "link.sto");
  fs::create_symlink(tmp / "outside", r / "ferrari" / "linkdir");
  fs::create_symlink(tmp / "outside", r / "linkcar");
  fs::create_symlink(tmp / "outside" / "secret.sto", r / "ferrari" / "Shared" / "link.sto");

  auto list = ScanLocalSetups(r.string());
  ASSERT_TRUE(list) << list.error().message;
  // Order is by bytes, so "Shared" comes before "huge.sto": capital letters sort ahead of small
  // ones.
  EXPECT_EQ(relPaths(*list), (std::vector<std::string>{"audi/a.sto", "ferrari/Shared/shared.sto", "ferrari/huge.sto",
                                                       "ferrari/max.sto", "ferrari/race.sto", "ferrari/small.sto"}));

  const LocalSetup* race = find(*list, "ferrari/race.sto");
  ASSERT_NE(race, nullptr);
  EXPECT_EQ(race->CarDir, "ferrari");
  EXPECT_EQ(race->Subdir, "");
  EXPECT_EQ(race->FileName, "race.sto");
  EXPECT_EQ(race->SizeBytes, 16);
  EXPECT_EQ(race->SHA256, base::Sha256Hex(std::string(16, 'a')));
  EXPECT_FALSE(race->Oversize);
  // The expected time is read back from the file and converted the same way as in the scan, so the
  // test does not depend on the clock.
  auto wantMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::file_clock::to_sys(fs::last_write_time(r / "ferrari" / "race.sto")).time_since_epoch())
                    .count();
  EXPECT_EQ(race->ModTime, wantMs);

  EXPECT_EQ(find(*list, "ferrari/max.sto")->SHA256, base::Sha256Hex(std::string(65536, 'b')));
  const LocalSetup* small = find(*list, "ferrari/small.sto");
  // Too small is not flagged: an empty digest with Oversize false covers this case.
  EXPECT_EQ(small->SHA256, "");
  EXPECT_FALSE(small->Oversize);
  const LocalSetup* huge = find(*list, "ferrari/huge.sto");
  EXPECT_EQ(huge->SHA256, "");
  EXPECT_TRUE(huge->Oversize);
  EXPECT_EQ(huge->SizeBytes, 65537);
  const LocalSetup* shared = find(*list, "ferrari/Shared/shared.sto");
  EXPECT_EQ(shared->Subdir, "Shared");
  EXPECT_EQ(shared->FileName, "shared.sto");
}

// A blank, whitespace-only or missing root succeeds with an empty list, whereas a root that exists
// but is a link or a plain file is an error.
TEST(Scan, RootCases) {
  TempDir tmp;
  for (const std::string& root : {std::string(""), std::string("  "), (tmp / "missing").string()}) {
    auto list = ScanLocalSetups(root);
    ASSERT_TRUE(list) << root;
    EXPECT_TRUE(list->empty());
  }
  fs::create_directories(tmp / "real");
  // The link points to a real, empty folder, so following it would give an empty list instead of
  // the expected error.
  fs::create_symlink(tmp / "real", tmp / "link");
  WriteTestFile(tmp / "file", "x");
  for (const char* name : {"link", "file"}) {
    auto list = ScanLocalSetups((tmp / name).string());
    ASSERT_FALSE(list) << name;
    EXPECT_EQ(list.error().message, "setups directory must be a non-symlink directory");
  }
}

TEST(Scan, JsonForm) {
  // The two records complement each other: the first leaves out subdir and oversize, the second
  // leaves out sha256, so each optional key is seen both present and absent.
  LocalSetup a{"ferrari", "", "race.sto", "ferrari/race.sto", 16, 1767000000123, std::string(64, 'a'), false};
  LocalSetup b{"ferrari", "Shared", "huge.sto", "ferrari/Shared/huge.sto", 70000, 5, "", true};
  EXPECT_EQ(base::MarshalCompactLine(ToJson(std::vector<LocalSetup>{a, b})),
            "[{\"car_dir\":\"ferrari\",\"filename\":\"race.sto\",\"rel_path\":\"ferrari/race.sto\",\"size_bytes\":16,"
            "\"mod_time\":1767000000123,\"sha256\":\"" +
                std::string(64, 'a') +
                "\"},{\"car_dir\":\"ferrari\",\"subdir\":\"Shared\",\"filename\":\"huge.sto\","
                "\"rel_path\":\"ferrari/Shared/huge.sto\",\"size_bytes\":70000,\"mod_time\":5,\"oversize\":true}]\n");
  EXPECT_EQ(base::MarshalCompactLine(ToJson(std::vector<LocalSetup>{})), "[]\n");
}

}  // namespace
}  // namespace stewdesk::setups
