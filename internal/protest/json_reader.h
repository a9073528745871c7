// Reading the package records back from JSON the lenient way the files and
// the page need: unknown members are ignored, a missing or null member
// leaves the field at its zero value, and only a member of the wrong type
// is an error ("invalid <record>: \"key\": expected <type>").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/base/error.h"

namespace stewdesk::protest {

class ObjectReader {
 public:
  // what names the record in messages; j must outlive the reader.
  ObjectReader(const nlohmann::json& j, std::string what);

  void Str(const char* key, std::string& out);
  void Int(const char* key, int& out);
  void Int64(const char* key, int64_t& out);
  void OptInt(const char* key, std::optional<int>& out);
  void OptInt64(const char* key, std::optional<int64_t>& out);
  void Double(const char* key, double& out);
  void Bool(const char* key, bool& out);
  void OptBool(const char* key, std::optional<bool>& out);
  void StrList(const char* key, std::vector<std::string>& out);
  void DoubleList(const char* key, std::vector<double>& out);

  // The member when it is present and not null, else null.
  const nlohmann::json* Member(const char* key) const;
  // Records an error found by the caller (first one wins).
  void Fail(std::string message);

  // The first error met, if any.
  base::Status Finish() const;

 private:
  bool typeError(const char* key, const char* expected);

  const nlohmann::json& j_;
  std::string what_;
  std::optional<std::string> err_;
};

// Parses text as a JSON object ("invalid <what>: ..." when it is not one).
base::Result<nlohmann::json> ParseJsonObject(std::string_view text, const std::string& what);

}  // namespace stewdesk::protest
