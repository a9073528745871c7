/*
 * Writes a small object to a real directory, then tries a folder that does not exist, comparing
 * the exact bytes and the exact error text.
 */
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
  // One entry means the temporary file is gone and only protest.json remains.
  EXPECT_EQ(testsupport::EntryCount(dir.path()), 1u);

  const std::string missing = (dir / "missing" / "protest.json").string();
  auto st = WriteJSONFileAtomic(missing, v);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "open " + missing + ": " + testsupport::PathNotFoundText());  // the file asked for
  // The failed write must not have created the parent folder either.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace stewdesk::base
