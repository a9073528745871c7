#pragma once

#include <string>

namespace stewdesk::base {

// n cryptographically random bytes as 2n lower-case hex digits.
std::string RandomHex(size_t nbytes);

}  // namespace stewdesk::base
