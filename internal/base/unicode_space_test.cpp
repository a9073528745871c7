/*
 * Checks the white space test at the edges of its set: each listed space must pass, and near
 * neighbours such as 0x84, 0x86, 0x1FFF and 0x200B must not.
 */
#include "internal/base/unicode_space.h"

#include <gtest/gtest.h>

namespace stewdesk::base {
namespace {

TEST(UnicodeSpace, WhiteSpaceProperty) {
  struct Case {
    char32_t r;
    bool want;
  };
  // Zero-width characters (0x200B, 0x200D, 0xFEFF) look like blanks but lack the property.
  const Case cases[] = {
      {U'\t', true},     {U'\n', true},     {U'\v', true},     {U'\f', true},     {U'\r', true},
      {U' ', true},      {0x85, true},      {0xA0, true},      {0x1680, true},    {0x2000, true},
      {0x200A, true},    {0x2028, true},    {0x2029, true},    {0x202F, true},    {0x205F, true},
      {0x3000, true},    {U'a', false},     {0x00, false},     {0x1F, false},     {0x84, false},
      {0x86, false},     {0x1FFF, false},   {0x200B, false},   {0x200D, false},   {0xFEFF, false},
      {0x2027, false},   {0x180E, false},   {0xFFFD, false},
  };
  for (const auto& c : cases) {
    // Shows the failing code point as a decimal number.
    SCOPED_TRACE(static_cast<unsigned>(c.r));
    EXPECT_EQ(IsUnicodeSpace(c.r), c.want);
  }
}

}  // namespace
}  // namespace stewdesk::base
