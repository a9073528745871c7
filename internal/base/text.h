// Small text helpers: trimming white space, ASCII letter case.
#pragma once

#include <string>
#include <string_view>

namespace stewdesk::base {

// The text without white space at both ends.
std::string TrimSpace(std::string_view s);
// The text without white space at both ends and without every trailing "/".
std::string TrimSpaceAndSlashes(std::string_view s);
// ASCII lower case.
std::string ToLowerASCII(std::string_view s);
// ASCII case-insensitive equality.
bool EqualFoldASCII(std::string_view a, std::string_view b);

}  // namespace stewdesk::base
