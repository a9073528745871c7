/*
 * Builds JSON values and turns them into text. Add and Push grow a value in place; Dump then walks
 * the tree through write, whose visitor picks the form for the type held and calls write again for
 * each child, one level deeper. All output is appended to a single string. Member names and string
 * values share AppendJsonString, so both are escaped alike, while raw text bypasses it.
 */
#include "internal/base/json.h"

#include <charconv>
#include <cmath>

#include "internal/base/utf8.h"

namespace stewdesk::base {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void newline(std::string& out, int depth) {
  out.push_back('\n');
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

// JSON has no NaN or infinity, so both become null. Sizes from 1e-6 up to but not including 1e21
// are written in fixed form, others with an exponent: 1e20 gives 100000000000000000000 and 1e21
// gives 1e+21. F stays float for floats, since 0.1f widened to double would print as
// 0.10000000149011612.
template <class F>
std::string formatFloat(F value) {
  if (std::isnan(value) || std::isinf(value)) return "null";
  F abs = std::fabs(value);
  auto fmt = std::chars_format::fixed;
  if (abs != 0 && (abs < static_cast<F>(1e-6) || abs >= static_cast<F>(1e21))) {
    fmt = std::chars_format::scientific;
  }
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, fmt);
  return std::string(buf, res.ptr);
}

}  // namespace

Json Json::Raw(std::string encoded) { return Json(V(RawText{std::move(encoded)})); }

Json Json::StrArray(const std::vector<std::string>& items, bool nullWhenEmpty) {
  if (items.empty() && nullWhenEmpty) return Null();
  Json a = MakeArray();
  for (const auto& s : items) a.Push(Str(s));
  return a;
}

Json& Json::Add(std::string key, Json value) {
  // A value of another type, null included, is discarded and replaced by an empty object. Names
  // are not compared with earlier ones, so adding a name twice writes it twice.
  if (!IsObject()) v_ = Object{};
  std::get<Object>(v_).emplace_back(std::move(key), std::move(value));
  return *this;
}

Json& Json::Push(Json value) {
  // As in Add, anything that is not an array is lost here and a new array started.
  if (!IsArray()) v_ = Array{};
  std::get<Array>(v_).push_back(std::move(value));
  return *this;
}

void AppendJsonString(std::string& out, std::string_view s) {
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '<':
        case '>':
        case '&':
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
          break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    auto [rune, size] = DecodeRune(s.substr(i));
    // The size tells an undecodable byte from a real U+FFFD in the text, which takes three bytes
    // in UTF-8 and is copied unchanged below.
    if (rune == kRuneError && size == 1) {
      out += "\\ufffd";
    } else if (rune == 0x2028 || rune == 0x2029) {
      out += rune == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(i, size));
    }
    i += size;
  }
  out.push_back('"');
}

void Json::write(std::string& out, bool indent, int depth) const {
  struct Visitor {
    std::string& out;
    bool indent;
    int depth;
    void operator()(std::monostate) const { out += "null"; }
    void operator()(bool b) const { out += b ? "true" : "false"; }
    void operator()(int64_t i) const { out += std::to_string(i); }
    void operator()(uint64_t u) const { out += std::to_string(u); }
    void operator()(double d) const { out += formatFloat(d); }
    void operator()(float f) const { out += formatFloat(f); }
    void operator()(const std::string& s) const { AppendJsonString(out, s); }
    // Inserted without parsing or re-indenting, so the text has to be valid JSON itself, and it
    // stays compact inside indented output.
    void operator()(const RawText& r) const { out += r.text; }
    void operator()(const Array& a) const {
      out.push_back('[');
      // Returning early keeps an empty array as [] on one line in indented output too.
      if (a.empty()) {
        out.push_back(']');
        return;
      }
      for (size_t k = 0; k < a.size(); ++k) {
        if (k) out.push_back(',');
        if (indent) newline(out, depth + 1);
        a[k].write(out, indent, depth + 1);
      }
      if (indent) newline(out, depth);
      out.push_back(']');
    }
    void operator()(const Object& o) const {
      out.push_back('{');
      if (o.empty()) {
        out.push_back('}');
        return;
      }
      for (size_t k = 0; k < o.size(); ++k) {
        if (k) out.push_back(',');
        if (indent) newline(out, depth + 1);
        AppendJsonString(out, o[k].first);
        out.push_back(':');
        if (indent) out.push_back(' ');
        o[k].second.write(out, indent, depth + 1);
      }
      if (indent) newline(out, depth);
      out.push_back('}');
    }
  };
  std::visit(Visitor{out, indent, depth}, v_);
}

std::string Json::Dump(bool indent) const {
  std::string out;
  write(out, indent, 0);
  return out;
}

std::string MarshalForOutput(const Json& j) { return j.Dump(true) + "\n"; }
std::string MarshalForFile(const Json& j) { return j.Dump(true); }
std::string MarshalCompactLine(const Json& j) { return j.Dump(false) + "\n"; }

}  // namespace stewdesk::base
