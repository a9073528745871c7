/*
 * Checks the file writers against real folders under the system's temporary directory. Each test
 * makes its own folder with freshDir, writes through the functions under test, and counts the
 * folder's entries to notice a temporary file left behind. The failing cases use a missing parent
 * folder, which stops the write at its start, and a non-empty folder as target, which stops it at
 * the last step.
 */
#include "internal/base/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "internal/base/temp_file.h"

#include "internal/base/os.h"
#include "tools/testsupport/platform.h"

namespace stewdesk::base {
namespace {

namespace fs = std::filesystem;

// The process id keeps parallel runs apart; remove_all clears what an earlier run with the same id
// left.
fs::path freshDir(const std::string& name) {
  fs::path d = fs::temp_directory_path() / ("stewdesk-files-" + name + "-" + std::to_string(ProcessID()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Counts one level only, dot files included, so a leftover ".<name>.tmp-<hex>" shows up.
size_t entries(const fs::path& d) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator()));
}

TEST(WriteFileAtomic, ReplacesWholeFileWithPermissions) {
  fs::path d = freshDir("ok");
  std::string target = (d / "state.json").string();
  ASSERT_TRUE(WriteFileAtomic(target, "old", 0600));
  // The second write changes both content and mode, so neither may survive from the first.
  ASSERT_TRUE(WriteFileAtomic(target, "new content", 0640));
  EXPECT_EQ(*ReadFile(target), "new content");
  EXPECT_EQ(testsupport::FileModeOr(target, 0640), 0640u);
  EXPECT_EQ(entries(d), 1u);
  fs::remove_all(d);
}

TEST(WriteFileAtomic, FailureLeavesTargetAndNoTemporaryFile) {
  fs::path d = freshDir("fail");
  // The target is a non-empty folder: the final rename must fail.
  fs::create_directories(d / "target" / "inner");
  auto st = WriteFileAtomic((d / "target").string(), "data", 0644);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message.find("rename"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(d / "target" / "inner"));
  EXPECT_EQ(entries(d), 1u);
  // A missing folder fails at once.
  EXPECT_FALSE(WriteFileAtomic((d / "missing" / "x").string(), "data", 0644));
  fs::remove_all(d);
}

// The user asked for the target: a failure names it, never the temporary
// file it was being written through.
TEST(WriteFileAtomic, ErrorsNameTheTargetNotTheTemporaryFile) {
  fs::path d = freshDir("names");
  fs::create_directories(d / "target" / "inner");
  const std::string missing = (d / "missing" / "x.json").string();
  const std::string folder = (d / "target").string();
  using Writer = std::function<Status(const std::string&)>;
  // Both writers must word their errors alike, so one loop runs the same two failures through
  // each.
  const std::pair<const char*, Writer> writers[] = {
      {"WriteFileAtomic", [](const std::string& p) { return WriteFileAtomic(p, "data", 0644); }},
      {"WriteViaTempFile", [](const std::string& p) { return WriteViaTempFile(p, "data", "x-*.tmp", 0600); }},
  };
  for (const auto& [name, write] : writers) {
    SCOPED_TRACE(name);
    auto open = write(missing);
    ASSERT_FALSE(open);
    EXPECT_EQ(open.error().message, "open " + missing + ": " + testsupport::PathNotFoundText());
    auto rename = write(folder);
    ASSERT_FALSE(rename);
    EXPECT_EQ(rename.error().message, "rename " + folder + ": is a directory");
    // The one entry is the folder "target" itself; a second would be a leftover temporary file.
    EXPECT_EQ(entries(d), 1u);
  }
  fs::remove_all(d);
}

}  // namespace
}  // namespace stewdesk::base
