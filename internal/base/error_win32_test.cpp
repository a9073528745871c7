// Windows codes read as Windows words them, and an errno value as the
// Windows code it stands for, so a message says the same whichever call met
// the condition.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "internal/base/error.h"

namespace stewdesk::base {
namespace {

TEST(OSErrorText, WindowsCodesReadAsWindowsWordsThem) {
  struct Case {
    unsigned long code;
    int err;  // the errno value that stands for it, 0 for none
    const char* want;
  };
  for (const Case& c : {Case{ERROR_FILE_NOT_FOUND, ENOENT, "The system cannot find the file specified."},
                        Case{ERROR_PATH_NOT_FOUND, 0, "The system cannot find the path specified."},
                        Case{ERROR_ACCESS_DENIED, EACCES, "Access is denied."},
                        Case{ERROR_FILE_EXISTS, EEXIST, "The file exists."},
                        Case{ERROR_DISK_FULL, ENOSPC, "There is not enough space on the disk."},
                        Case{ERROR_SHARING_VIOLATION, 0,
                             "The process cannot access the file because it is being used by another process."}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(SystemErrorText(c.code), c.want);
    EXPECT_EQ(ErrorCodeText(std::error_code(static_cast<int>(c.code), std::system_category())), c.want);
    if (c.err != 0) {
      EXPECT_EQ(ErrnoText(c.err), c.want);
    }
  }
  // What the program states itself keeps the C library's words.
  EXPECT_EQ(ErrnoText(ENOTDIR), "not a directory");
  EXPECT_EQ(ErrnoText(EISDIR), "is a directory");
  // A code outside the table is the system's own text, whole.
  const std::string other = SystemErrorText(ERROR_INVALID_DATA);
  EXPECT_FALSE(other.empty());
  EXPECT_NE(other, "winapi error #13");
  EXPECT_NE(other.back(), '\n');
  EXPECT_EQ(SystemErrorText(0x2AF9AF9), "winapi error #45062905");
}

}  // namespace
}  // namespace stewdesk::base
