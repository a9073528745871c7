// Standard base64 (RFC 4648 alphabet, "=" padding), as data addresses and
// request bodies carry bytes.
#pragma once

#include <string>
#include <string_view>

namespace stewdesk::base {

std::string Base64Encode(std::string_view bytes);

}  // namespace stewdesk::base
