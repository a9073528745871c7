/*
 * Escapes text byte by byte for a path segment or a query value. The two functions share the
 * unreserved set and the hex writer, and differ in which other characters they keep. A UTF-8
 * character becomes one escape per byte: "é" gives "%C3%A9".
 */
#include "internal/base/url_escape.h"

namespace stewdesk::base {
namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

void appendPercent(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  // c must be unsigned for the shift to give an index from 0 to 15: "/" is 0x2F and gives "%2F".
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0xF]);
}

}  // namespace

std::string PathSegmentEscape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    // "/", ";", "," and "?" would change the meaning of the path.
    bool keep = isUnreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      appendPercent(out, c);
    }
  }
  return out;
}

std::string QueryEscape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (isUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      // A real "+" is escaped as "%2B", so the two can be told apart.
      out.push_back('+');
    } else {
      appendPercent(out, c);
    }
  }
  return out;
}

}  // namespace stewdesk::base
