#include "internal/updater/swap.h"
#include "internal/updater/binary_name.h"
#include "internal/updater/cleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tools/testsupport/tempdir.h"

namespace stewdesk::updater {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadTestFile;
using testsupport::WriteTestFile;

TEST(Swap, MovingAsideReplacesAndRestores) {
  testsupport::TempDir dir;
  auto exe = dir / "stewdesk.exe";
  WriteTestFile(exe, "old");
  WriteTestFile(dir / "new", "new");
  WriteTestFile(dir / "stewdesk.exe.old.77", "stale");
  ASSERT_TRUE(SwapMovingAside((dir / "new").string(), exe.string(), 77));
  EXPECT_EQ(ReadTestFile(exe), "new");
  EXPECT_FALSE(fs::exists(dir / "new"));
  EXPECT_FALSE(fs::exists(dir / "stewdesk.exe.old.77"));  // deletable here; on Windows left for the next start

  // The new file cannot move in: the old executable is put back.
  auto st = SwapMovingAside((dir / "missing").string(), exe.string(), 77);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message.starts_with("replace executable: rename ")) << st.error().message;
  EXPECT_EQ(ReadTestFile(exe), "new");
  EXPECT_FALSE(fs::exists(dir / "stewdesk.exe.old.77"));

  st = SwapMovingAside((dir / "new").string(), (dir / "absent.exe").string(), 77);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message.starts_with("move running executable aside: ")) << st.error().message;
}

TEST(CleanupOldBinary, RemovesOnlyLeftoversOfThisExecutable) {
  testsupport::TempDir dir;
  auto exe = dir / "stewdesk.exe";
  WriteTestFile(exe, "running");
  for (const char* n : {"stewdesk.exe.old", "stewdesk.exe.old.4242", "stewdesk.exe.old."}) WriteTestFile(dir / n, "x");
  const std::vector<std::string> kept = {"stewdesk.exe", "stewdesk.exe.older", "other.exe.old.1", "stewdesk.exe.new"};
  for (size_t i = 1; i < kept.size(); ++i) WriteTestFile(dir / kept[i], "keep");
  CleanupOldBinaryAt(exe.string());
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  auto want = kept;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want);
  CleanupOldBinaryAt((dir / "missing" / "stewdesk.exe").string());  // no folder: nothing happens
}

TEST(BinaryName, PerPlatform) {
  EXPECT_EQ(BinaryName("windows", "amd64"), "stewdesk-windows-amd64.exe");
  EXPECT_EQ(BinaryName("linux", "arm64"), "stewdesk-linux-arm64");
}

}  // namespace
}  // namespace stewdesk::updater
