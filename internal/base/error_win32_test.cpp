// Windows codes read like their C library counterparts, so a message says
// the same whichever call met the condition.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/base/error.h"

namespace stewdesk::base {
namespace {

TEST(OSErrorText, WindowsCodesReadLikeTheirErrnoCounterparts) {
  struct Case {
    unsigned long code;
    const char* want;
  };
  for (const Case& c : {Case{ERROR_FILE_NOT_FOUND, "no such file or directory"},
                        Case{ERROR_PATH_NOT_FOUND, "no such file or directory"},
                        Case{ERROR_ACCESS_DENIED, "permission denied"}, Case{ERROR_FILE_EXISTS, "file exists"},
                        Case{ERROR_DISK_FULL, "no space left on device"}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(SystemErrorText(c.code), c.want);
    EXPECT_EQ(ErrorCodeText(std::error_code(static_cast<int>(c.code), std::system_category())), c.want);
  }
  // A code without a counterpart keeps the system's own text.
  const std::string other = SystemErrorText(ERROR_INVALID_FUNCTION);
  EXPECT_FALSE(other.empty());
  EXPECT_NE(other, "winapi error #1");
}

}  // namespace
}  // namespace stewdesk::base
