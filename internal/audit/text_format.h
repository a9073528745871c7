// printf-style formatting into a std::string, for the fixed message
// formats of findings ("%.1f", "%+.0f", ...). Numbers are rounded the way
// the C library does it: correctly, ties to even.
#pragma once

#include <string>

namespace stewdesk::audit {

[[gnu::format(printf, 1, 2)]] std::string Sprintf(const char* format, ...);

}  // namespace stewdesk::audit
