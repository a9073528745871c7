// The Linux side of the swap: the new file replaces the old in place and
// is made executable; the build looks for the Linux release.
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/updater/binary_name.h"
#include "internal/updater/swap.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::updater {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadTestFile;
using testsupport::WriteTestFile;

TEST(Swap, InPlaceMakesTheFileExecutable) {
  testsupport::TempDir dir;
  auto exe = dir / "stewdesk";
  WriteTestFile(exe, "old");
  WriteTestFile(dir / "new", "new");
  fs::permissions(dir / "new", fs::perms(0600));
  ASSERT_TRUE(SwapInPlace((dir / "new").string(), exe.string()));
  EXPECT_EQ(ReadTestFile(exe), "new");
  EXPECT_EQ(fs::status(exe).permissions() & fs::perms::all, fs::perms(0755));

  auto st = SwapInPlace((dir / "missing").string(), exe.string());
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message.starts_with("chmod temp binary: ")) << st.error().message;
}

TEST(BinaryName, DefaultIsTheLinuxRelease) {
  EXPECT_EQ(BinaryName(DefaultOS(), DefaultArch()), "stewdesk-linux-amd64");
}

}  // namespace
}  // namespace stewdesk::updater
