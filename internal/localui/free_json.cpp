/*
 * Copies an nlohmann value into the program's own Json type, calling itself for array elements and
 * object members, so recursion goes as deep as the input is nested.
 */
#include "internal/localui/free_json.h"

namespace stewdesk::localui {

base::Json freeJson(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::boolean:
      return base::Json::Bool(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return base::Json::Int(j.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      // Kept apart from signed numbers so that values above the int64_t maximum, such as
      // 18446744073709551615, are not changed.
      return base::Json::Uint(j.get<uint64_t>());
    case nlohmann::json::value_t::number_float:
      return base::Json::Double(j.get<double>());
    case nlohmann::json::value_t::string:
      return base::Json::Str(j.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
      base::Json a = base::Json::MakeArray();
      for (const auto& e : j) a.Push(freeJson(e));
      return a;
    }
    case nlohmann::json::value_t::object: {
      // nlohmann keeps object members sorted by key, as answers want them.
      base::Json o = base::Json::MakeObject();
      for (const auto& [k, v] : j.items()) o.Add(k, freeJson(v));
      return o;
    }
    // Besides null, this takes nlohmann's binary and discarded kinds.
    default:
      return base::Json::Null();
  }
}

}  // namespace stewdesk::localui
