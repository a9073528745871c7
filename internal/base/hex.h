// Hexadecimal text for bytes (digests, keys, signatures).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stewdesk::base {

// Two lower-case hex digits per byte.
std::string HexEncode(std::string_view bytes);
// The bytes of an even-length run of hex digits (either case); nullopt for
// an odd length or any other character.
std::optional<std::string> HexDecode(std::string_view text);
// Whether every character of text is a lower-case hex digit, the form
// HexEncode and RandomHex write (true for an empty text).
bool IsLowerHex(std::string_view text);

}  // namespace stewdesk::base
