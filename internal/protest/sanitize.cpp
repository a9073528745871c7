/*
 * Cleans untrusted text in a fixed order and offers the matching and trimming that name redaction
 * builds on. Control characters go first, so that a chat marker split by an invisible character is
 * whole again when the pattern looks for it. Angle brackets are escaped last, because markers such
 * as "<|im_start|>" could no longer be recognised after that.
 */
#include "internal/protest/sanitize.h"

#include <re2/re2.h>

#include "internal/base/unicode_space.h"
#include "internal/base/utf8.h"

namespace stewdesk::protest {
namespace {

bool isDropped(char32_t r) {
  if (r < 0x20) return true;  // tab, line feed and carriage return are handled before
  // This range includes U+0085, a line break in Unicode, which is dropped without leaving a space.
  if (r >= 0x7F && r <= 0x9F) return true;
  if (r == 0x00AD || r == 0xFEFF) return true;
  if (r >= 0x200B && r <= 0x200F) return true;
  if (r >= 0x202A && r <= 0x202E) return true;
  if (r >= 0x2066 && r <= 0x2069) return true;
  return r >= 0xE0000 && r <= 0xE007F;
}

// Length of the white space rune that ends s, 0 when s does not end in one
// (an invalid byte is not white space).
size_t trailingSpaceLen(std::string_view s) {
  if (s.empty()) return 0;
  size_t start = s.size() - 1;
  // A UTF-8 rune has at most four bytes, so the walk back over continuation bytes stops there.
  size_t limit = s.size() >= 4 ? s.size() - 4 : 0;
  while (start > limit && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  auto [r, n] = base::DecodeRune(s.substr(start));
  // The rune must reach the end exactly: U+3000 followed by a stray 0x80 decodes to 3 bytes of 4,
  // so nothing is trimmed.
  if (start + n != s.size()) return 0;
  return base::IsUnicodeSpace(r) ? n : 0;
}

const RE2& chatTokenPattern() {
  static const RE2 re(
      R"((?i)(?:<\|(?:im_start|im_end|system|user|assistant|eot_id|endoftext)\|?>|</?(?:start|end)_of_turn>|<<\/?SYS>>|\[/?INST\]))");
  return re;
}

// Inserted text is not searched again. The search string must not be empty, or pos would never
// advance.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (true) {
    size_t hit = s.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(s, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  out.append(s, pos, std::string::npos);
  s = std::move(out);
}

}  // namespace

std::string_view trimSpace(std::string_view text) {
  while (!text.empty()) {
    auto [r, n] = base::DecodeRune(text);
    if (!base::IsUnicodeSpace(r)) break;
    text.remove_prefix(n);
  }
  while (size_t n = trailingSpaceLen(text)) text.remove_suffix(n);
  return text;
}

size_t runeCount(std::string_view text) {
  size_t count = 0;
  while (!text.empty()) {
    text.remove_prefix(base::DecodeRune(text).second);
    ++count;
  }
  return count;
}

std::string stripControlAndBidi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inBreakRun = false;
  while (!text.empty()) {
    auto [r, n] = base::DecodeRune(text);
    text.remove_prefix(n);
    if (r == '\t' || r == '\n' || r == '\r') {
      if (!inBreakRun) out.push_back(' ');
      inBreakRun = true;
      continue;
    }
    if (isDropped(r)) continue;
    inBreakRun = false;
    base::AppendRune(out, r);  // an invalid byte comes out as U+FFFD
  }
  // Trimming comes last because dropped characters may have hidden white space at the ends.
  return std::string(trimSpace(out));
}

std::string transformUntrustedDossierText(std::string_view text) {
  std::string s = stripControlAndBidi(text);
  RE2::GlobalReplace(&s, chatTokenPattern(), "[filtered-token]");
  replaceAll(s, "<", "&lt;");
  replaceAll(s, ">", "&gt;");
  return s;
}

std::string replaceCaseInsensitive(std::string_view text, std::string_view name,
                                   std::string_view replacement) {
  if (name.empty()) return std::string(text);
  RE2::Options opts;
  opts.set_case_sensitive(false);
  opts.set_literal(true);
  opts.set_log_errors(false);
  RE2 re(re2::StringPiece(name.data(), name.size()), opts);
  // A name that is not valid UTF-8 does not compile; the text is then returned as it came.
  if (!re.ok()) return std::string(text);
  // The rewrite string treats backslashes specially; double them.
  std::string rewrite;
  for (char c : replacement) {
    if (c == '\\') rewrite.push_back('\\');
    rewrite.push_back(c);
  }
  std::string s(text);
  RE2::GlobalReplace(&s, re, rewrite);
  return s;
}

}  // namespace stewdesk::protest
