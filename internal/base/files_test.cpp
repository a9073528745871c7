#include "internal/base/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/base/os.h"
#include "tools/testsupport/platform.h"

namespace stewdesk::base {
namespace {

namespace fs = std::filesystem;

fs::path freshDir(const std::string& name) {
  fs::path d = fs::temp_directory_path() / ("stewdesk-files-" + name + "-" + std::to_string(ProcessID()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

size_t entries(const fs::path& d) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator()));
}

TEST(WriteFileAtomic, ReplacesWholeFileWithPermissions) {
  fs::path d = freshDir("ok");
  std::string target = (d / "state.json").string();
  ASSERT_TRUE(WriteFileAtomic(target, "old", 0600));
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

}  // namespace
}  // namespace stewdesk::base
