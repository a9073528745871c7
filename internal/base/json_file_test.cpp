#include "internal/base/json_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tools/testsupport/platform.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::base {
namespace {

using testsupport::ReadTestFile;

TEST(WriteJSONFileAtomic, WritesWholeFileOrNothing) {
  testsupport::TempDir dir;
  std::string path = (dir / "protest.json").string();
  Json v = Json::MakeObject();
  v.Add("id", Json::Str("a&b"));
  ASSERT_TRUE(WriteJSONFileAtomic(path, v));
  EXPECT_EQ(ReadTestFile(path), "{\n  \"id\": \"a\\u0026b\"\n}");
  EXPECT_EQ(testsupport::FileModeOr(path, 0644), 0644u);
  EXPECT_EQ(testsupport::EntryCount(dir.path()), 1u);

  auto st = WriteJSONFileAtomic((dir / "missing" / "protest.json").string(), v);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message.starts_with("create temp protest.json: ")) << st.error().message;
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace stewdesk::base
