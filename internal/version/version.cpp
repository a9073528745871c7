/*
 * Turns version text into three numbers and orders two such texts. Parse trims the text, strips
 * prefix and suffix, then passes each dot-separated piece to parsePart. Compare and IsNewer both
 * rest on Parse, so a text it refuses has no order.
 */
#include "internal/version/version.h"

#include <array>
#include <charconv>

namespace stewdesk::version {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// A non-empty run of decimal digits that fits in 64 bits.
std::optional<int64_t> parsePart(std::string_view s) {
  if (s.empty()) return std::nullopt;
  // Digits are checked first because from_chars by itself would take a leading minus sign.
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // 9223372036854775808 is one past the int64_t maximum, so from_chars reports an error and the
  // part is refused.
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<Number> Parse(std::string_view text) {
  std::string_view s = trim(text);
  if (s.starts_with('v')) s.remove_prefix(1);
  if (s.starts_with('V')) s.remove_prefix(1);
  if (size_t cut = s.find_first_of("-+"); cut != std::string_view::npos) s = s.substr(0, cut);
  std::array<int64_t, 3> parts{};
  for (size_t i = 0; i < parts.size(); ++i) {
    size_t dot = s.find('.');
    bool last = i + 1 == parts.size();
    if (last != (dot == std::string_view::npos)) return std::nullopt;  // not exactly three parts
    auto v = parsePart(last ? s : s.substr(0, dot));
    if (!v) return std::nullopt;
    parts[i] = *v;
    if (!last) s.remove_prefix(dot + 1);
  }
  return Number{parts[0], parts[1], parts[2]};
}

std::optional<int> Compare(std::string_view a, std::string_view b) {
  auto va = Parse(a);
  auto vb = Parse(b);
  if (!va || !vb) return std::nullopt;
  const std::array<int64_t, 3> x{va->major, va->minor, va->patch};
  const std::array<int64_t, 3> y{vb->major, vb->minor, vb->patch};
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

bool IsNewer(std::string_view a, std::string_view b) {
  if (!Parse(a)) return false;
  if (!Parse(b)) return true;
  // Both texts parsed above, so Compare holds a value here.
  return *Compare(a, b) > 0;
}

}  // namespace stewdesk::version
