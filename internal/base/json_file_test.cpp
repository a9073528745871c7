#include "internal/base/json_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tools/testsupport/tempdir.h"

namespace stewdesk::base {
namespace {

using testsupport::ReadTestFile;

unsigned modeOf(const std::string& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

size_t entries(const std::filesystem::path& dir) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    n++;
  }
  return n;
}

TEST(WriteJSONFileAtomic, WritesWholeFileOrNothing) {
  testsupport::TempDir dir;
  std::string path = (dir / "protest.json").string();
  Json v = Json::MakeObject();
  v.Add("id", Json::Str("a&b"));
  ASSERT_TRUE(WriteJSONFileAtomic(path, v));
  EXPECT_EQ(ReadTestFile(path), "{\n  \"id\": \"a\\u0026b\"\n}");
  EXPECT_EQ(modeOf(path), 0644u);
  EXPECT_EQ(entries(dir.path()), 1u);

  const std::string missing = (dir / "missing" / "protest.json").string();
  auto st = WriteJSONFileAtomic(missing, v);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "open " + missing + ": no such file or directory");  // the file asked for
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace stewdesk::base
