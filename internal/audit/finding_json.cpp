/*
 * Turns one finding into a JSON object, adding its fields in a fixed order; a visitor picks the
 * JSON type of each evidence value from the alternative the variant holds.
 */
#include <type_traits>

#include "internal/audit/finding.h"

namespace stewdesk::audit {
namespace {

base::Json evidenceValueJson(const EvidenceValue& v) {
  return std::visit(
      [](const auto& x) -> base::Json {
        using T = std::decay_t<decltype(x)>;
        // The branches match the exact type, so a flag stays a flag and is not written as a
        // number. An alternative added to EvidenceValue without a branch here is treated as a
        // list.
        if constexpr (std::is_same_v<T, int64_t>) {
          return base::Json::Int(x);
        } else if constexpr (std::is_same_v<T, double>) {
          return base::Json::Double(x);
        } else if constexpr (std::is_same_v<T, bool>) {
          return base::Json::Bool(x);
        } else {
          if (x.empty()) return base::Json::Null();
          return base::Json::ArrayOf(x, base::Json::Int);
        }
      },
      v);
}

}  // namespace

base::Json FindingJson(const Finding& f) {
  base::Json j = base::Json::MakeObject();
  j.Add("detector", base::Json::Str(f.Detector));
  j.Add("frame", base::Json::Int(f.Frame));
  j.Add("session_time", base::Json::Double(f.SessionTime));
  j.Add("car_idx", base::Json::Int(f.CarIdx));
  // Tests presence, not value, so car index 0 is still written.
  if (f.OtherCarIdx) j.Add("other_car_idx", base::Json::Int(*f.OtherCarIdx));
  j.Add("severity", base::Json::Double(f.Severity));
  j.Add("description", base::Json::Str(f.Description));
  if (!f.Evidence.empty()) {
    base::Json e = base::Json::MakeObject();
    for (const auto& [key, value] : f.Evidence) e.Add(key, evidenceValueJson(value));
    j.Add("evidence", std::move(e));
  }
  return j;
}

}  // namespace stewdesk::audit
