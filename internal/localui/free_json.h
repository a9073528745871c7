// Free-form JSON read from a file or a service, re-encoded with the
// program's writer so that Studio answers keep its escaping rules.
#pragma once

#include <nlohmann/json.hpp>

#include "internal/base/json.h"

namespace stewdesk::localui {

base::Json freeJson(const nlohmann::json& j);

}  // namespace stewdesk::localui
