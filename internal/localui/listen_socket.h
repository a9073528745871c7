// Options of the Studio's listening socket. The HTTP library's defaults let
// a second program bind the same port (SO_REUSEPORT) and take over
// connections; the Studio's socket is its own.
#pragma once

#include <cstdint>

namespace stewdesk::localui {

// sock is the platform's socket handle.
void setListenSocketOptions(intptr_t sock);

}  // namespace stewdesk::localui
