// Options of the Studio's listening socket. The HTTP library's defaults let
// a second program bind the same port (SO_REUSEPORT) and take over
// connections; the Studio's socket is its own.
#pragma once

#include <cstdint>

namespace stewdesk::localui {

// sock is the platform's socket handle.
void setListenSocketOptions(intptr_t sock);

// The HTTP library listens with a queue of 5 pending connections; a page
// and its polls, or a burst of clients, overflow it and wait for the
// connection attempt to be repeated (a second or more). Listening again on
// the bound socket widens the queue.
void widenListenQueue(intptr_t sock);

}  // namespace stewdesk::localui
