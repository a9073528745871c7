/*
 * Runs the session file functions on real files in temporary folders, and the default path in a
 * scoped environment. One test carries a session through saving, loading, replacing and clearing,
 * and checks the exact bytes and permission bits. Others give LoadSession broken content and make
 * SaveSession fail at two different stages. No file operation is faked, so the user the tests run
 * as matters: root is not stopped by folder permissions.
 */
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "internal/envprofile/test_env.h"
#include "internal/serviceclient/session.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::serviceclient {
namespace {

using testsupport::ReadTestFile;
using testsupport::WriteTestFile;

// The mask drops the file-type bits, so the result compares directly with an octal mode such as
// 0600.
unsigned modeOf(const std::string& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Counts direct children only, hidden files included, so a leftover temporary file would show in
// the number.
size_t entries(const std::filesystem::path& dir) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    n++;
  }
  return n;
}

TEST(SessionFile, SaveLoadClear) {
  testsupport::TempDir dir;
  std::string path = (dir / "cfg" / "nested" / "session.json").string();
  RedeemResponse r;
  r.Token = "secret-token";
  r.TokenID = "tid";
  r.Label = "Driver <1>";
  r.ExpiresAt = 1700000000000;
  r.Scopes = {"x"};
  r.Quotas.MaxProtests = 5;
  r.Quotas.UsedProtests = 2;
  r.Quotas.MaxPrechecks = 7;
  // 3 << 32 is 12884901888, which does not fit in 32 bits, so a narrowing on the way to the file
  // or back would show.
  r.Quotas.MaxUploadBytes = int64_t{3} << 32;
  // The outer spaces and both trailing slashes of the address must be gone from worker_url below.
  Session s = SessionFromRedeem(r, " https://svc.example// ");
  ASSERT_TRUE(SaveSession(path, s));
  // Pins the field order, the two-space indent, the escaped angle brackets and the missing final
  // newline. Scopes and UsedProtests, though set above, are not in the file, nor is the empty
  // AllowedEnvs.
  EXPECT_EQ(ReadTestFile(path),
            "{\n  \"worker_url\": \"https://svc.example\",\n  \"token\": \"secret-token\",\n  \"token_id\": \"tid\",\n"
            "  \"label\": \"Driver \\u003c1\\u003e\",\n  \"expires_at\": 1700000000000,\n  \"max_protests\": 5,\n"
            "  \"max_prechecks\": 7,\n  \"max_upload_bytes\": 12884901888\n}");
  EXPECT_EQ(modeOf(path), 0600u);
  // SaveSession had to make both folders, and each level must be 0700, not just the innermost.
  EXPECT_EQ(modeOf((dir / "cfg" / "nested").string()), 0700u);
  EXPECT_EQ(modeOf((dir / "cfg").string()), 0700u);

  auto back = LoadSession(path);
  ASSERT_TRUE(back && *back);
  EXPECT_EQ((*back)->Token, "secret-token");
  EXPECT_EQ((*back)->MaxUploadBytes, int64_t{3} << 32);
  EXPECT_TRUE((*back)->AllowedEnvs.empty());

  // Replacing keeps one file and no temporary leftovers.
  s.AllowedEnvs = {"beta"};
  s.Token = "second";
  ASSERT_TRUE(SaveSession(path, s));
  EXPECT_EQ((*LoadSession(path))->AllowedEnvs, std::vector<std::string>{"beta"});
  EXPECT_EQ(entries(dir / "cfg" / "nested"), 1u);

  // The second call finds no file and must still succeed.
  ASSERT_TRUE(ClearSession(path));
  ASSERT_TRUE(ClearSession(path));
  auto gone = LoadSession(path);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
}

TEST(SessionFile, LoadEdgeCases) {
  testsupport::TempDir dir;
  std::string path = (dir / "s.json").string();
  WriteTestFile(path, "{}");
  auto r = LoadSession(path);
  ASSERT_TRUE(r);
  // The load succeeded but holds no session, so r is true while *r is false.
  EXPECT_FALSE(*r);
  WriteTestFile(path, "{\"token\": ");
  EXPECT_FALSE(LoadSession(path));
  // A cut-off file: the error (shown by logout) never quotes the token.
  for (const char* cut : {R"({"token":"kvt_secret_1)", R"({"token":"kvt_secret_1" x})"}) {
    WriteTestFile(path, cut);
    auto bad = LoadSession(path);
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message.starts_with("parse session " + path + ": invalid JSON: ")) << bad.error().message;
    EXPECT_EQ(bad.error().message.find("kvt_secret"), std::string::npos) << bad.error().message;
  }
  // A token of the wrong type is an error; it is not treated like a missing one, which would mean
  // signed out.
  WriteTestFile(path, R"({"token": 12})");
  EXPECT_FALSE(LoadSession(path));
  // A folder in place of the file is a read error, not "signed out".
  std::filesystem::create_directories(dir / "d.json");
  EXPECT_FALSE(LoadSession((dir / "d.json").string()));
}

TEST(SessionFile, SaveFailureKeepsOldFile) {
  testsupport::TempDir dir;
  std::string path = (dir / "s.json").string();
  WriteTestFile(path, "old");
  // Without write permission on the folder no temporary file can be made there, while s.json keeps
  // its own mode. A save that wrote over s.json in place would therefore get through and lose
  // "old".
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  Session s;
  s.Token = "t";
  bool saved = static_cast<bool>(SaveSession(path, s));
  // Restored before the checks, because emptying the folder afterwards needs write permission.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  if (::geteuid() != 0) {
    EXPECT_FALSE(saved);  // root writes anyway
  }
  if (!saved) {
    EXPECT_EQ(ReadTestFile(path), "old");
  }

  // A failing rename (even for root): nothing replaced, no temporary file left.
  testsupport::TempDir dir2;
  // A file cannot be renamed over a folder, so the save fails at its last step, after the
  // temporary file was written.
  std::filesystem::create_directories(dir2 / "s.json" / "keep");
  auto st = SaveSession((dir2 / "s.json").string(), s);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message.starts_with("rename ")) << st.error().message;
  EXPECT_TRUE(std::filesystem::is_directory(dir2 / "s.json" / "keep"));
  // The one entry is the s.json folder itself.
  EXPECT_EQ(entries(dir2.path()), 1u);
}

TEST(SessionFile, DefaultPathFollowsConfigFolder) {
  envprofile::ScopedTestEnv env;
  EXPECT_EQ(DefaultSessionPath(), env.ConfigDir() + "/session.json");
  // With neither variable set, the path falls back to one relative to the working directory.
  env.Unset("XDG_CONFIG_HOME");
  env.Unset("HOME");
  EXPECT_EQ(DefaultSessionPath(), "./.stewdesk/session.json");
}

}  // namespace
}  // namespace stewdesk::serviceclient
