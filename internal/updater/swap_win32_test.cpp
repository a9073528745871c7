// The Windows build looks for the Windows release.
#include <gtest/gtest.h>

#include "internal/updater/binary_name.h"

namespace stewdesk::updater {
namespace {

TEST(BinaryName, DefaultIsTheWindowsRelease) {
  EXPECT_EQ(BinaryName(DefaultOS(), DefaultArch()), "stewdesk-windows-amd64.exe");
}

}  // namespace
}  // namespace stewdesk::updater
