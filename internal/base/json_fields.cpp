/*
 * Parses JSON text and copies chosen members into typed variables. Calls on a FieldReader are
 * chained, and the first error is kept in err_; from then on the reading methods leave their
 * targets alone, and Done hands that error over at the end. Fields read before the error keep
 * their new values, so a caller has to check Done before using the record. Except in Raw, a null
 * member counts as a missing one.
 */
#include "internal/base/json_fields.h"

namespace stewdesk::base {

Result<nlohmann::json> ParseJSON(std::string_view text) {
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    std::string what = e.what();
    // nlohmann prefixes "[json.exception.parse_error.101] "; keep the reason.
    if (size_t p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
    // It also quotes the text it read last ("; last read: '...'"), which
    // can be part of a secret (a cut-off session file or sign-in answer
    // holds the token): keep the position and the reason only.
    if (size_t b = what.find("; last read: '"); b != std::string::npos) {
      // Erases from "; last read" through the closing quote, leaving "; expected ..." in place.
      // Without that ending everything after b goes, so no part of the quoted text remains.
      size_t e = what.find("'; expected ", b);
      what.erase(b, e == std::string::npos ? std::string::npos : e + 1 - b);
    }
    return Fail("invalid JSON: " + what);
  }
}

const char* JSONTypeName(const nlohmann::json& v) {
  if (v.is_string()) return "string";
  if (v.is_number()) return "number";
  if (v.is_boolean()) return "bool";
  if (v.is_array()) return "array";
  if (v.is_object()) return "object";
  if (v.is_null()) return "null";
  return "value";
}

Error JSONTypeError(const nlohmann::json& got, std::string_view into, std::string_view want) {
  return MakeError(std::string("json: cannot unmarshal ") + JSONTypeName(got) + " into " + std::string(into) +
                   " of type " + std::string(want));
}

// obj is held by reference and has to outlive the reader. Null passes as a record without members;
// a list or a number is recorded as an error at once.
FieldReader::FieldReader(const nlohmann::json& obj, std::string record) : obj_(obj), record_(std::move(record)) {
  if (!obj_.is_object() && !obj_.is_null()) err_ = JSONTypeError(obj_, record_, "object");
}

// Returns nullptr for a missing key, a null value or an earlier error, which is how the reading
// methods skip their work without checking err_ themselves.
const nlohmann::json* FieldReader::find(const char* key) {
  if (err_ || !obj_.is_object()) return nullptr;
  auto it = obj_.find(key);
  if (it == obj_.end() || it->is_null()) return nullptr;
  return &*it;
}

void FieldReader::wrongType(const char* key, const nlohmann::json& v, const char* want) {
  if (err_) return;
  err_ = JSONTypeError(v, "field " + record_ + "." + key, want);
}

// Looks at the object directly rather than through find, so the answer does not change after an
// error.
bool FieldReader::Has(const char* key) const {
  if (!obj_.is_object()) return false;
  auto it = obj_.find(key);
  return it != obj_.end() && !it->is_null();
}

FieldReader& FieldReader::Str(const char* key, std::string& out) {
  if (const auto* v = find(key)) {
    if (v->is_string()) {
      out = v->get<std::string>();
    } else {
      wrongType(key, *v, "string");
    }
  }
  return *this;
}

FieldReader& FieldReader::Int(const char* key, int64_t& out) {
  if (const auto* v = find(key)) {
    if (v->is_number_integer()) {
      // Non-negative integers are parsed as unsigned, so 9223372036854775808 gets this far and
      // would turn negative in an int64_t. A number written as 5.0 is a float and is refused
      // below.
      if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
        wrongType(key, *v, "int64");
      } else {
        out = v->get<int64_t>();
      }
    } else {
      wrongType(key, *v, "int64");
    }
  }
  return *this;
}

FieldReader& FieldReader::Int(const char* key, int& out) {
  if (const auto* v = find(key)) {
    // Each signedness is compared in its own type, as a large unsigned value read as signed could
    // pass for a small one. 2147483647 fits and 2147483648 is a type error.
    bool fits = v->is_number_integer() &&
                (v->is_number_unsigned() ? v->get<uint64_t>() <= INT32_MAX
                                         : v->get<int64_t>() >= INT32_MIN && v->get<int64_t>() <= INT32_MAX);
    if (fits) {
      out = static_cast<int>(v->get<int64_t>());
    } else {
      wrongType(key, *v, "int");
    }
  }
  return *this;
}

FieldReader& FieldReader::Double(const char* key, double& out) {
  if (const auto* v = find(key)) {
    // Integers are accepted too, so 3 is read as 3.0.
    if (v->is_number()) {
      out = v->get<double>();
    } else {
      wrongType(key, *v, "float64");
    }
  }
  return *this;
}

FieldReader& FieldReader::Bool(const char* key, bool& out) {
  if (const auto* v = find(key)) {
    if (v->is_boolean()) {
      out = v->get<bool>();
    } else {
      wrongType(key, *v, "bool");
    }
  }
  return *this;
}

FieldReader& FieldReader::StrList(const char* key, std::vector<std::string>& out) {
  if (const auto* v = find(key)) {
    if (!v->is_array()) {
      wrongType(key, *v, "[]string");
      return *this;
    }
    // Collected aside so that a wrong element leaves out untouched. A null element becomes an
    // empty text: ["a", null] gives "a" and "".
    std::vector<std::string> items;
    for (const auto& e : *v) {
      if (e.is_null()) {
        items.emplace_back();
      } else if (e.is_string()) {
        items.push_back(e.get<std::string>());
      } else {
        wrongType(key, e, "string");
        return *this;
      }
    }
    out = std::move(items);
  }
  return *this;
}

FieldReader& FieldReader::DoubleList(const char* key, std::vector<double>& out) {
  if (const auto* v = find(key)) {
    std::string into = "field " + record_ + "." + key;
    if (!v->is_array()) {
      err_ = JSONTypeError(*v, into, "[]float64");
      return *this;
    }
    std::vector<double> items;
    for (const auto& e : *v) {
      // Unlike in StrList, a null element is an error here. Setting err_ directly loses no earlier
      // error, because find returns nullptr once one is set.
      if (!e.is_number()) {
        err_ = JSONTypeError(e, into, "float64");
        return *this;
      }
      items.push_back(e.get<double>());
    }
    out = std::move(items);
  }
  return *this;
}

// Does not go through find, because a null member is copied to out as null instead of being
// skipped.
FieldReader& FieldReader::Raw(const char* key, nlohmann::json& out) {
  if (err_ || !obj_.is_object()) return *this;
  if (auto it = obj_.find(key); it != obj_.end()) out = *it;
  return *this;
}

FieldReader& FieldReader::Nested(const char* key, const std::function<Status(const nlohmann::json&)>& decode) {
  if (const auto* v = find(key)) {
    // The error from decode is stored as it is, without this key's name, so decode has to name the
    // place itself.
    if (auto st = decode(*v); !st && !err_) err_ = st.error();
  }
  return *this;
}

Status FieldReader::Done() const {
  if (err_) return std::unexpected(*err_);
  return {};
}

}  // namespace stewdesk::base
