/*
 * Trims and lower-cases text byte by byte, independent of the locale. Bytes from 0x80 up pass
 * unchanged, so UTF-8 stays intact.
 */
#include "internal/base/text.h"

namespace stewdesk::base {

std::string TrimSpace(std::string_view s) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  size_t b = 0, e = s.size();
  while (b < e && isSpace(s[b])) b++;
  while (e > b && isSpace(s[e - 1])) e--;
  return std::string(s.substr(b, e - b));
}

std::string TrimSpaceAndSlashes(std::string_view s) {
  // White space goes first, as it would hide the slashes: "x// " becomes "x//", then "x".
  std::string t = TrimSpace(s);
  while (!t.empty() && t.back() == '/') t.pop_back();
  return t;
}

std::string ToLowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EqualFoldASCII(std::string_view a, std::string_view b) {
  // Lower-casing ASCII keeps the length, so texts of different length can't match.
  if (a.size() != b.size()) return false;
  return ToLowerASCII(a) == ToLowerASCII(b);
}

}  // namespace stewdesk::base
