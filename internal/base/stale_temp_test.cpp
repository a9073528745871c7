#include "internal/base/stale_temp.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/base/files.h"
#include "internal/base/json_file.h"
#include "internal/base/temp_file.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::base {
namespace {

namespace fs = std::filesystem;
using testsupport::WriteTestFile;

TEST(StaleTemp, NamesMatchOnlyThePatternWithItsHexDigits) {
  struct Case {
    const char* name;
    const char* pattern;
    size_t digits;
    bool match;
  };
  constexpr Case kCases[] = {
      {"profiles-0a1b2c3d4e.json.tmp", "profiles-*.json.tmp", 10, true},
      {"profiles-0a1b2c3d4.json.tmp", "profiles-*.json.tmp", 10, false},     // a digit short
      {"profiles-0A1B2C3D4E.json.tmp", "profiles-*.json.tmp", 10, false},    // upper case is not ours
      {"profiles-0a1b2c3d4g.json.tmp", "profiles-*.json.tmp", 10, false},    // not hex
      {"profiles.json", "profiles-*.json.tmp", 10, false},                   // the real file
      {"myprofiles-0a1b2c3d4e.json.tmp", "profiles-*.json.tmp", 10, false},  // someone else's
      {".tmp-0123456789.json", ".tmp-*.json", 10, true},
      {".sto-bak-0123456789.tmp", ".sto-*.tmp", 10, false},  // the backup pattern is its own
      {".sto-bak-0123456789.tmp", ".sto-bak-*.tmp", 10, true},
      {".protest.json.tmp-0123456789ab", ".protest.json.tmp-*", 12, true},
      {".protest.json.tmp-0123456789ab.x", ".protest.json.tmp-*", 12, false},
      {"a*b.tmp-0123456789ab", "a*b.tmp-*", 12, true},  // the last star is the random part
      {"x0123456789", "x", 10, true},                      // no star: appended
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
    EXPECT_EQ(MatchesTempName(c.name, c.pattern, c.digits), c.match);
  }
}

// Wine cannot set the time of a folder: there the folder case is only as
// old as the test.
void age(const fs::path& p, std::chrono::seconds by) {
  std::error_code ec;
  fs::last_write_time(p, fs::file_time_type::clock::now() - by, ec);
  if (!fs::is_directory(p)) {
    ASSERT_FALSE(ec) << ec.message();
  }
}

// Only regular files of the exact pattern, untouched for a minute, go;
// each writer sweeps its own pattern when it next writes in that folder.
TEST(StaleTemp, WritersRemoveTheirOwnOldLeftoversOnly) {
  testsupport::TempDir tmp;
  const fs::path d = tmp.path();
  const fs::path oldOwn = d / "profiles-0123456789.json.tmp", freshOwn = d / "profiles-abcdefabcd.json.tmp",
                 oldOther = d / "profiles-backup.json.tmp", oldFolder = d / "profiles-5555555555.json.tmp.d";
  WriteTestFile(oldOwn, "x");
  WriteTestFile(freshOwn, "x");
  WriteTestFile(oldOther, "x");
  fs::create_directory(d / "profiles-7777777777.json.tmp");
  WriteTestFile(oldFolder, "x");
  for (const auto& p : {oldOwn, oldOther, oldFolder, d / "profiles-7777777777.json.tmp"}) age(p, std::chrono::minutes(5));
  age(freshOwn, std::chrono::seconds(10));

  ASSERT_TRUE(WriteViaTempFile((d / "profiles.json").string(), "{}", "profiles-*.json.tmp", 0600));
  EXPECT_FALSE(fs::exists(oldOwn));
  EXPECT_TRUE(fs::exists(freshOwn));                          // may be a write in progress
  EXPECT_TRUE(fs::exists(oldOther));                          // not our name
  EXPECT_TRUE(fs::exists(oldFolder));                         // not our name either
  EXPECT_TRUE(fs::is_directory(d / "profiles-7777777777.json.tmp"));  // a folder is never ours

  // Inside a package: the record's ".tmp-*.json" and an atomic write's own name.
  const fs::path pkg = d / "pkg";
  WriteTestFile(pkg / ".tmp-0123456789.json", "x");
  WriteTestFile(pkg / ".ai_precheck.json.tmp-0123456789ab", "x");
  WriteTestFile(pkg / ".dossier.md.tmp-0123456789ab", "x");
  for (const char* n : {".tmp-0123456789.json", ".ai_precheck.json.tmp-0123456789ab", ".dossier.md.tmp-0123456789ab"}) {
    age(pkg / n, std::chrono::minutes(2));
  }
  ASSERT_TRUE(WriteJSONFileAtomic((pkg / "protest.json").string(), Json::MakeObject()));
  EXPECT_FALSE(fs::exists(pkg / ".tmp-0123456789.json"));
  ASSERT_TRUE(WriteFileAtomic((pkg / "ai_precheck.json").string(), "{}", 0644));
  EXPECT_FALSE(fs::exists(pkg / ".ai_precheck.json.tmp-0123456789ab"));
  EXPECT_TRUE(fs::exists(pkg / ".dossier.md.tmp-0123456789ab"));  // another file's, left for its own writer
  EXPECT_EQ(testsupport::EntryCount(pkg), 3u);
}

}  // namespace
}  // namespace stewdesk::base
