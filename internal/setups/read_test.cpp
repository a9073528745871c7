/*
 * Reads setup files from a small real folder and checks which path spellings lead to a file and
 * which message each refusal gives. The fixture lays down two valid files, and the refusal test
 * adds links, wrong sizes and a folder around them. Every planted entry has a valid name, so it
 * reaches the file checks instead of failing on its spelling.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/setups/setups.h"
#include "tools/testsupport/tempdir.h"
#include "tools/testsupport/platform.h"

namespace stewdesk::setups {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteTestFile;

// Each test gets a new fixture object and with it a new temporary folder, so entries planted by
// one test are not seen by the other.
class ReadTest : public testing::Test {
 protected:
  void SetUp() override {
    root = (tmp / "setups").string();
    WriteTestFile(tmp / "setups" / "ferrari" / "race.sto", content);
    WriteTestFile(tmp / "setups" / "ferrari" / "Shared" / "s.sto", content);
  }
  TempDir tmp;
  std::string root;
  // 32 bytes, within the accepted range of 16 to 65536.
  std::string content = std::string(32, 'x');
};

TEST_F(ReadTest, AcceptedSpellings) {
  // All four spellings name the same file, and the result shows the cleaned names, not the text
  // passed in.
  for (const char* rel : {"ferrari/race.sto", "/ferrari/race.sto", "ferrari\\race.sto", "  ferrari/race.sto "}) {
    SCOPED_TRACE(rel);
    auto f = ReadLocalSetupBytes(root, rel);
    ASSERT_TRUE(f) << f.error().message;
    EXPECT_EQ(f->Bytes, content);
    EXPECT_EQ(f->CarDir, "ferrari");
    EXPECT_EQ(f->FileName, "race.sto");
  }
  auto f = ReadLocalSetupBytes(root, "ferrari\\Shared\\s.sto");
  ASSERT_TRUE(f) << f.error().message;
  EXPECT_EQ(f->FileName, "s.sto");
}

TEST_F(ReadTest, Refusals) {
  WriteTestFile(tmp / "outside.sto", content);
  fs::create_symlink(tmp / "outside.sto", tmp / "setups" / "ferrari" / "link.sto");
  // Its target is a valid setup inside the folder, yet it is refused: being a link is enough.
  fs::create_symlink(tmp / "setups" / "ferrari" / "race.sto", tmp / "setups" / "ferrari" / "inner.sto");
  // A link in the place of a car folder. The file behind it is regular and of valid size, so the
  // comparison of real paths is what has to refuse it.
  fs::create_symlink(tmp.path(), tmp / "setups" / "escape");
  WriteTestFile(tmp / "escape.sto", content);
  // One byte below the lower bound, and in the next line one above the upper.
  WriteTestFile(tmp / "setups" / "ferrari" / "tiny.sto", std::string(15, 'x'));
  WriteTestFile(tmp / "setups" / "ferrari" / "huge.sto", std::string(65537, 'x'));
  fs::create_directories(tmp / "setups" / "ferrari" / "dir.sto");
  const std::pair<std::string, std::string> cases[] = {
      {"", "invalid relative setup path"},
      {"/", "invalid relative setup path"},
      {"ferrari/../race.sto", "invalid relative setup path"},
      {"race.sto", "setup path must be <car_dir>/<file.sto> or <car_dir>/<subdir>/<file.sto>"},
      {"ferrari/a/b/race.sto", "setup path must be <car_dir>/<file.sto> or <car_dir>/<subdir>/<file.sto>"},
      {"fer rari/race.sto", "invalid car directory name \"fer rari\""},
      {"ferrari/_x/race.sto", "invalid setup subdirectory \"_x\""},
      {"ferrari/race.txt", "invalid .sto filename \"race.txt\""},
      {"ferrari/link.sto", "setup file must be a regular non-symlink file"},
      {"ferrari/inner.sto", "setup file must be a regular non-symlink file"},
      {"ferrari/dir.sto", "setup file must be a regular non-symlink file"},
      {"escape/escape.sto", "setup file escapes setups directory"},
      {"ferrari/tiny.sto", "setup file size 15 outside [16, 65536] bytes"},
      {"ferrari/huge.sto", "setup file size 65537 outside [16, 65536] bytes"},
      {"ferrari/missing.sto",
       "lstat " + (tmp / "setups" / "ferrari" / "missing.sto").string() + ": " + testsupport::FileNotFoundText()},
  };
  for (const auto& [rel, want] : cases) {
    SCOPED_TRACE(rel);
    auto f = ReadLocalSetupBytes(root, rel);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().message, want);
  }
  // The path is valid here, so the blank folder setting is the sole reason to refuse.
  auto blank = ReadLocalSetupBytes(" ", "ferrari/race.sto");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message, "setups directory is not configured");
}

}  // namespace
}  // namespace stewdesk::setups
