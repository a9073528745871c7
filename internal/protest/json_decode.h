// Parsing a protest record from its text with its decoder.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/base/json_fields.h"

namespace stewdesk::protest {

// Parses text and decodes it with fromJson (json -> base::Result<T>).
template <class F>
auto parseWith(std::string_view text, F&& fromJson) -> decltype(fromJson(nlohmann::json())) {
  auto j = base::ParseJSON(text);
  if (!j) return std::unexpected(j.error());
  return fromJson(*j);
}

}  // namespace stewdesk::protest
