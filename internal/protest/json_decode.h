// The field shapes of the audit summary's records (written by the audit
// package) that base::FieldReader does not read itself: optional numbers
// (absent unless present and not null) and lists of records.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/json_fields.h"

namespace stewdesk::protest {

void readOptInt(base::FieldReader& r, const char* key, std::optional<int64_t>& out);

// A list of records, each read by decode (json -> base::Result<T>); the
// first element that fails ends the reading with its error.
template <class T, class F>
void readList(base::FieldReader& r, const char* record, const char* key, std::vector<T>& out, F&& decode) {
  r.Nested(key, [&](const nlohmann::json& v) -> base::Status {
    if (!v.is_array())
      return std::unexpected(base::JSONTypeError(v, std::string("field ") + record + "." + key, "array"));
    for (const auto& e : v) {
      auto item = decode(e);
      if (!item) return std::unexpected(item.error());
      out.push_back(std::move(*item));
    }
    return {};
  });
}

// Parses text and decodes it with fromJson (json -> base::Result<T>).
template <class F>
auto parseWith(std::string_view text, F&& fromJson) -> decltype(fromJson(nlohmann::json())) {
  auto j = base::ParseJSON(text);
  if (!j) return std::unexpected(j.error());
  return fromJson(*j);
}

}  // namespace stewdesk::protest
