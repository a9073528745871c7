// Reading records out of parsed JSON the forgiving way the program reads
// files and service answers: keys the record does not know are ignored, a
// missing or null key leaves the field as it was, and only a value of the
// wrong type is an error ("json: cannot unmarshal number into field
// session.token of type string").
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/base/error.h"

namespace stewdesk::base {

// Parses JSON text; errors read "invalid JSON: <position and reason>" and
// never quote the text itself (it may hold a secret).
Result<nlohmann::json> ParseJSON(std::string_view text);

class FieldReader {
 public:
  // obj should be an object; any other value (except null) is an error for
  // the record as a whole. record names it in messages.
  FieldReader(const nlohmann::json& obj, std::string record);

  FieldReader& Str(const char* key, std::string& out);
  FieldReader& Int(const char* key, int64_t& out);
  FieldReader& Int(const char* key, int& out);
  FieldReader& Double(const char* key, double& out);
  FieldReader& Bool(const char* key, bool& out);
  // A list of texts; null leaves the list as it was.
  FieldReader& StrList(const char* key, std::vector<std::string>& out);
  // A list of numbers; null leaves the list as it was.
  FieldReader& DoubleList(const char* key, std::vector<double>& out);
  // The value as it is (any type).
  FieldReader& Raw(const char* key, nlohmann::json& out);
  // A nested value handed to decode (not called for a missing or null key).
  FieldReader& Nested(const char* key, const std::function<Status(const nlohmann::json&)>& decode);
  // Whether the key is present with a non-null value.
  bool Has(const char* key) const;

  // The first error met, or success.
  Status Done() const;

 private:
  const nlohmann::json* find(const char* key);
  void wrongType(const char* key, const nlohmann::json& v, const char* want);

  const nlohmann::json& obj_;
  std::string record_;
  std::optional<Error> err_;
};

// The JSON type name used in the messages ("string", "number", "object").
const char* JSONTypeName(const nlohmann::json& v);

// The one form of a type error: "json: cannot unmarshal <type of got>
// into <into> of type <want>", e.g. into "field Session.token" of type
// "string". Every decoder of the program reports wrong types this way.
Error JSONTypeError(const nlohmann::json& got, std::string_view into, std::string_view want);

}  // namespace stewdesk::base
