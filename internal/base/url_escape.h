// Escaping of values placed into request addresses, as the usual URL
// libraries do it: a path segment keeps letters, digits, "-", "_", ".",
// "~" and the sub-delimiters that do not split segments; a query value
// keeps only the unreserved characters and turns a blank into "+". Every
// other byte becomes "%XX" (upper-case hex).
#pragma once

#include <string>
#include <string_view>

namespace stewdesk::base {

std::string PathSegmentEscape(std::string_view s);
std::string QueryEscape(std::string_view s);

}  // namespace stewdesk::base
