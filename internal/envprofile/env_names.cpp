/*
 * Names are trimmed and lower-cased into a copy, then compared whole with KnownEnvs; NormalizeEnv
 * turns an unknown or empty name into the default, so IsValidEnv is what tells a typing error
 * apart.
 */
#include "internal/envprofile/env_names.h"

#include "internal/base/text.h"

namespace stewdesk::envprofile {

bool IsValidEnv(std::string_view name) {
  std::string n = base::ToLowerASCII(base::TrimSpace(name));
  for (auto e : KnownEnvs) {
    if (n == e) return true;
  }
  return false;
}

std::string NormalizeEnv(std::string_view name) {
  std::string n = base::ToLowerASCII(base::TrimSpace(name));
  for (auto e : KnownEnvs) {
    if (n == e) return std::string(e);
  }
  return std::string(kDefaultEnv);
}

std::string JoinEnvs(std::string_view sep) {
  std::string out;
  for (auto e : KnownEnvs) {
    if (!out.empty()) out += sep;
    out += e;
  }
  return out;
}

}  // namespace stewdesk::envprofile
