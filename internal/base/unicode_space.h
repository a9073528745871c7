// White space as Unicode defines it (the White_Space property), the set
// Go's unicode.IsSpace accepts: ASCII tab, line feed, vertical tab, form
// feed, carriage return and space, and U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
#pragma once

namespace stewdesk::base {

constexpr bool IsUnicodeSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

}  // namespace stewdesk::base
