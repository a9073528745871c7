// Splitting text at a separator, keeping empty pieces: "a//b" gives
// "a", "", "b"; "" gives one empty piece.
#pragma once

#include <string_view>
#include <vector>

namespace stewdesk::base {

// Views into s; s must outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep);

}  // namespace stewdesk::base
