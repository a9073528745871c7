#include "cmd/stewdesk/progress_bar.h"

#include <algorithm>

#include <fmt/format.h>

#include "internal/base/utf8.h"

namespace stewdesk::cmd {
namespace {

constexpr int kBarCells = 24;

// The longest prefix of s with at most `width` characters.
std::string cutToWidth(const std::string& s, int width) {
  std::string_view rest = s;
  size_t bytes = 0;
  for (int n = 0; n < width && bytes < s.size(); ++n) {
    auto [r, len] = base::DecodeRune(rest.substr(bytes));
    (void)r;
    bytes += len;
  }
  return s.substr(0, bytes);
}

}  // namespace

std::string FormatProgressLine(const capture::Progress& p, int columns) {
  const int percent = std::clamp(p.Percent, 0, 100);
  const int filled = percent * kBarCells / 100;
  std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(kBarCells - filled), '-') + "] " +
                     fmt::format("{:>3}%", percent);
  if (!p.Message.empty()) line += " " + p.Message;
  return "\r" + cutToWidth(line, std::max(1, columns - 1)) + "\x1b[K";
}

}  // namespace stewdesk::cmd
