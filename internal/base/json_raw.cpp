/*
 * Walks a document once, member by member, and notes where the wanted member's value starts and
 * ends. RawJSONMember drives a Scanner whose cursor only moves forward; the positions before and
 * after a value become a view into the caller's text. Only member names are decoded, so value
 * bytes come back unchanged.
 */
#include "internal/base/json_raw.h"

#include <string>

#include <nlohmann/json.hpp>

namespace stewdesk::base {
namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view doc) : s_(doc) {}

  bool atEnd() const { return pos_ >= s_.size(); }
  size_t pos() const { return pos_; }
  char peek() const { return atEnd() ? '\0' : s_[pos_]; }

  void skipSpace() {
    while (!atEnd() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }

  bool consume(char c) {
    // A mismatch leaves the cursor in place, so a caller can try ',' and then '}' at one position.
    if (peek() != c || atEnd()) return false;
    ++pos_;
    return true;
  }

  // A string literal starting at pos_, quotes included.
  bool skipString() {
    if (!consume('"')) return false;
    while (!atEnd()) {
      char c = s_[pos_++];
      if (c == '\\') {
        if (atEnd()) return false;
        // The byte after a backslash is passed unread, so an escaped quote does not end the
        // literal.
        ++pos_;
      } else if (c == '"') {
        return true;
      }
    }
    return false;
  }

  // Any value: a string, a nested object or array, or a bare literal or number.
  bool skipValue() {
    char c = peek();
    if (atEnd()) return false;
    if (c == '"') return skipString();
    if (c == '{' || c == '[') {
      // One counter serves both bracket kinds: {"a":[1]} counts 1, 2, 1, 0 and stops just past the
      // last brace. Strings are skipped whole, so brackets inside them do not count.
      int depth = 0;
      while (!atEnd()) {
        char d = s_[pos_];
        if (d == '"') {
          if (!skipString()) return false;
          continue;
        }
        ++pos_;
        if (d == '{' || d == '[') ++depth;
        if (d == '}' || d == ']') {
          if (--depth == 0) return true;
        }
      }
      return false;
    }
    size_t start = pos_;
    while (!atEnd() && std::string_view(",}] \t\r\n").find(s_[pos_]) == std::string_view::npos) ++pos_;
    // No progress means the value is absent, as in {"a":,}.
    return pos_ > start;
  }

  std::string_view slice(size_t from, size_t to) const { return s_.substr(from, to - from); }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

Result<std::optional<std::string_view>> RawJSONMember(std::string_view doc, std::string_view key) {
  Scanner sc(doc);
  auto malformed = [&] { return Fail("malformed JSON object at offset " + std::to_string(sc.pos())); };
  std::optional<std::string_view> found;
  sc.skipSpace();
  if (!sc.consume('{')) return malformed();
  sc.skipSpace();
  if (sc.consume('}')) {
    sc.skipSpace();
    if (!sc.atEnd()) return malformed();
    return found;
  }
  for (;;) {
    sc.skipSpace();
    size_t keyStart = sc.pos();
    if (!sc.skipString()) return malformed();
    std::string name;
    try {
      name = nlohmann::json::parse(sc.slice(keyStart, sc.pos())).get<std::string>();
    } catch (const nlohmann::json::exception&) {
      return malformed();
    }
    sc.skipSpace();
    if (!sc.consume(':')) return malformed();
    sc.skipSpace();
    size_t valueStart = sc.pos();
    if (!sc.skipValue()) return malformed();
    if (name == key) found = sc.slice(valueStart, sc.pos());
    sc.skipSpace();
    // Another member must follow a comma, so {"a":1,} fails at the closing brace.
    if (sc.consume(',')) continue;
    if (sc.consume('}')) break;
    return malformed();
  }
  sc.skipSpace();
  if (!sc.atEnd()) return malformed();
  return found;
}

}  // namespace stewdesk::base
