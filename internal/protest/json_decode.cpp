#include "internal/protest/json_decode.h"

#include <string>

namespace stewdesk::protest {

void readOptInt(base::FieldReader& r, const char* key, std::optional<int64_t>& out) {
  if (!r.Has(key)) return;
  int64_t v = 0;
  r.Int(key, v);
  out = v;
}

void readOptInt(base::FieldReader& r, const char* key, std::optional<int>& out) {
  if (!r.Has(key)) return;
  int v = 0;
  r.Int(key, v);
  out = v;
}

void readOptBool(base::FieldReader& r, const char* key, std::optional<bool>& out) {
  if (!r.Has(key)) return;
  bool v = false;
  r.Bool(key, v);
  out = v;
}

void readDoubleList(base::FieldReader& r, const char* record, const char* key, std::vector<double>& out) {
  r.Nested(key, [&](const nlohmann::json& v) -> base::Status {
    auto wrong = [&](const nlohmann::json& x, const char* want) {
      return base::Fail(std::string("json: cannot unmarshal ") + base::JSONTypeName(x) + " into field " +
                        record + "." + key + " of type " + want);
    };
    if (!v.is_array()) return wrong(v, "[]float64");
    std::vector<double> items;
    for (const auto& e : v) {
      if (!e.is_number()) return wrong(e, "float64");
      items.push_back(e.get<double>());
    }
    out = std::move(items);
    return {};
  });
}

}  // namespace stewdesk::protest
