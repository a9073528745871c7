/*
 * Cuts session text into lines and turns parts of a line into indents, trimmed values and
 * integers. The views returned point into the caller's text, which must outlive them.
 */
#include "internal/kvsdk/text_lines.h"

#include <charconv>

namespace stewdesk::kvsdk {

std::vector<std::string_view> splitSessionLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  // The <= admits one last pass at the end of the text, so "a\n" gives "a" and "", and empty text
  // gives one empty line.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    // A CR right before the LF belongs to the line break.
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return lines;
}

bool isSkippedLine(std::string_view line) { return line.empty() || line == "---" || line == "..."; }

int lineIndent(std::string_view line) {
  int n = 0;
  while (static_cast<size_t>(n) < line.size() && line[static_cast<size_t>(n)] == ' ') ++n;
  return n;
}

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

std::optional<int> parseDecimal(std::string_view s) {
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    // from_chars takes a minus but no plus, so the plus is removed by hand; without this test
    // "+-5" would parse as -5.
    if (s.starts_with('-')) return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Digits must reach the end: "12a" stops at the a and is refused.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

int parseDecimalInt(std::string_view s) { return parseDecimal(s).value_or(0); }

}  // namespace stewdesk::kvsdk
