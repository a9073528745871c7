// The operating system's reasons read the same from every kind of code.
#include "internal/base/error.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <future>

#include "tools/testsupport/platform.h"

namespace stewdesk::base {
namespace {

TEST(OSErrorText, OneFormForEveryCode) {
  // The expected text is the platform's own wording, so the same checks hold on Windows and
  // elsewhere.
  const std::string want = testsupport::FileNotFoundText();
  EXPECT_EQ(ErrnoText(ENOENT), want);
  EXPECT_EQ(ErrorCodeText(std::make_error_code(std::errc::no_such_file_or_directory)), want);
  EXPECT_EQ(PathError("open", "/x", ENOENT).message, "open /x: " + want);
  EXPECT_EQ(PathError("open", "/x", std::make_error_code(std::errc::no_such_file_or_directory)).message,
            "open /x: " + want);
  // What std::filesystem reports on this platform.
  std::error_code ec;
  (void)std::filesystem::file_size("/nonexistent-stewdesk-file", ec);
  // The code must be set before its text is compared, since it comes from a real failed call
  // rather than a constant.
  ASSERT_TRUE(ec);
  EXPECT_EQ(ErrorCodeText(ec), want);
}

TEST(OSErrorText, OtherCategoriesUseTheirMessageInLowerCase) {
  // A future error belongs to neither the generic nor the system category, so its text comes from
  // the category's own message.
  std::error_code ec = std::make_error_code(std::future_errc::no_state);
  std::string text = ErrorCodeText(ec);
  ASSERT_FALSE(text.empty());
  // Only the first letter may change, so the comparison starts at the second character.
  EXPECT_EQ(text.substr(1), ec.message().substr(1));
  EXPECT_TRUE(std::islower(static_cast<unsigned char>(text[0])));
}

}  // namespace
}  // namespace stewdesk::base
