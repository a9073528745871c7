/*
 * Reads an optional integer; a key the reader doesn't have leaves out untouched.
 */
#include "internal/protest/json_decode.h"

#include <string>

namespace stewdesk::protest {

void readOptInt(base::FieldReader& r, const char* key, std::optional<int64_t>& out) {
  if (!r.Has(key)) return;
  int64_t v = 0;
  r.Int(key, v);
  out = v;
}

}  // namespace stewdesk::protest
