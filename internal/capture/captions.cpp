/*
 * Filters caption text, drawtext option values and file labels down to characters their consumers
 * accept. The two sanitizers walk the input one decoded character at a time and drop or replace
 * what does not fit, while the two escapers work byte by byte. The caption limit is applied before
 * any escaping, so added backslashes do not count towards it.
 */
#include "internal/capture/captions.h"

#include "internal/base/utf8.h"

namespace stewdesk::capture {

std::string sanitizeCaptionLine(std::string_view s) {
  std::string kept;
  while (!s.empty()) {
    auto [r, n] = base::DecodeRune(s);
    s.remove_prefix(n);
    if (r == '\t' || r == '\n' || r == '\r') r = ' ';
    if (r >= ' ' && r <= '~' && r != '\'' && r != '\\') kept += static_cast<char>(r);
  }
  std::string out;
  size_t i = 0;
  while (i < kept.size()) {
    while (i < kept.size() && kept[i] == ' ') ++i;
    size_t start = i;
    while (i < kept.size() && kept[i] != ' ') ++i;
    if (i > start) {
      if (!out.empty()) out += ' ';
      out.append(kept, start, i - start);
    }
  }
  // Only ASCII is left by now, so the cut cannot split a character.
  if (out.size() > kMaxCaptionBytes) out.resize(kMaxCaptionBytes);
  return out;
}

std::string escapeDrawtextText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '%': case '\'': case ',': case ':': case ';': case '=': case '[': case '\\': case ']':
        out += '\\';
        break;
      default:
        break;
    }
    out += c;
  }
  return out;
}

std::string escapeDrawtextPath(std::string_view s) {
  std::string p(s);
  // Slashes are turned before escaping; otherwise each backslash would come out doubled.
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return escapeDrawtextText(p);
}

std::string sanitizeLabel(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    auto [r, n] = base::DecodeRune(s);
    s.remove_prefix(n);
    bool safe = (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || (r >= '0' && r <= '9') || r == '-' || r == '_';
    out += safe ? static_cast<char>(r) : '_';
  }
  return out.empty() ? "shot" : out;
}

}  // namespace stewdesk::capture
