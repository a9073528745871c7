// JSON values built in code and written the way the program's files and
// answers are expected to look: members in the order they were added, map
// keys ascending by bytes (callers add them sorted, e.g. from std::map),
// HTML-sensitive characters escaped, numbers in shortest round-trip form.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace stewdesk::base {

class Json {
 public:
  using Array = std::vector<Json>;
  using Object = std::vector<std::pair<std::string, Json>>;

  Json() = default;  // null

  static Json Null() { return Json(); }
  static Json Bool(bool b) { return Json(V(b)); }
  static Json Int(int64_t i) { return Json(V(i)); }
  static Json Uint(uint64_t u) { return Json(V(u)); }
  static Json Double(double d) { return Json(V(d)); }
  // A 32-bit float, written in the shortest form that round-trips as float.
  static Json Float(float f) { return Json(V(f)); }
  static Json Str(std::string_view s) { return Json(V(std::string(s))); }
  static Json MakeArray() { return Json(V(Array{})); }
  static Json MakeObject() { return Json(V(Object{})); }
  // Already-encoded compact JSON inserted verbatim.
  static Json Raw(std::string encoded);

  template <class T, class F>
  static Json ArrayOf(const std::vector<T>& items, F&& each) {
    Json a = MakeArray();
    for (const auto& it : items) a.Push(each(it));
    return a;
  }
  // Strings as a list; null when the list is empty and nullWhenEmpty is set.
  static Json StrArray(const std::vector<std::string>& items, bool nullWhenEmpty = false);

  // Appends a member to an object (declaration order is kept).
  Json& Add(std::string key, Json value);
  // Appends an element to an array.
  Json& Push(Json value);

  bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
  bool IsObject() const { return std::holds_alternative<Object>(v_); }
  bool IsArray() const { return std::holds_alternative<Array>(v_); }
  const Object* AsObject() const { return std::get_if<Object>(&v_); }
  const Array* AsArray() const { return std::get_if<Array>(&v_); }

  // Compact form, or indented by two spaces per level.
  std::string Dump(bool indent) const;

 private:
  struct RawText {
    std::string text;
  };
  using V = std::variant<std::monostate, bool, int64_t, uint64_t, double, float, std::string, Array,
                         Object, RawText>;
  explicit Json(V v) : v_(std::move(v)) {}
  void write(std::string& out, bool indent, int depth) const;

  V v_;
};

// Two-space-indented form followed by a line break, as commands print it.
std::string MarshalForOutput(const Json& j);
// Two-space-indented form without a final line break, as files hold it.
std::string MarshalForFile(const Json& j);
// Compact form followed by a line break, as the Studio answers.
std::string MarshalCompactLine(const Json& j);

// Writes a JSON string literal with the program's escaping rules.
void AppendJsonString(std::string& out, std::string_view s);

}  // namespace stewdesk::base
