#pragma once

#include <string>

#include "internal/base/error.h"

namespace stewdesk::base {

// n cryptographically random bytes as 2n lower-case hex digits. When the
// cryptographic source fails the system generator fills in: good enough for
// scratch names that are also checked for collisions, never for ids.
std::string RandomHex(size_t nbytes);

// The same from the cryptographic source only; its failure is an error, so
// an id is never made from a weak or repeated fallback.
Result<std::string> CryptoRandomHex(size_t nbytes);

}  // namespace stewdesk::base
