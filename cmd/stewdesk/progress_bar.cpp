#include "cmd/stewdesk/progress_bar.h"

#include <algorithm>

#include <fmt/format.h>

#include "internal/base/utf8.h"
#include "internal/protest/sanitize.h"

namespace stewdesk::cmd {
namespace {

constexpr int kBarCells = 24;

// The longest prefix of s with at most `width` characters.
std::string cutToWidth(const std::string& s, int width) {
  std::string_view rest = s;
  size_t bytes = 0;
  for (int n = 0; n < width && bytes < s.size(); ++n) bytes += base::DecodeRune(rest.substr(bytes)).second;
  return s.substr(0, bytes);
}

// The message with every control character (C0, DEL, C1) and every
// invalid byte turned into a space: labels come from the shot list and
// the simulator, and a line break or an escape sequence in them must
// neither break the one-line bar nor reach the terminal as a command.
std::string printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    auto [r, len] = base::DecodeRune(s);
    if (r < 0x20 || (r >= 0x7f && r < 0xa0) || (r == base::kRuneError && len == 1)) out += ' ';
    else out.append(s.substr(0, len));
    s.remove_prefix(len);
  }
  return out;
}

}  // namespace

std::string FormatProgressLine(const capture::Progress& p, int columns, bool escapes) {
  const int percent = std::clamp(p.Percent, 0, 100);
  const int filled = percent * kBarCells / 100;
  std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(kBarCells - filled), '-') + "] " +
                     fmt::format("{:>3}%", percent);
  if (!p.Message.empty()) line += " " + printable(p.Message);
  const int width = std::max(1, columns - 1);
  std::string shown = cutToWidth(line, width);
  if (escapes) return "\r" + shown + "\x1b[K";
  const size_t cells = protest::runeCount(shown);
  if (cells < static_cast<size_t>(width)) shown.append(static_cast<size_t>(width) - cells, ' ');
  return "\r" + shown;
}

}  // namespace stewdesk::cmd
