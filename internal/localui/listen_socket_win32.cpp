#include <winsock2.h>

#include "internal/localui/listen_socket.h"

namespace stewdesk::localui {

void setListenSocketOptions(intptr_t sock) {
  // On Windows SO_REUSEADDR would let another program bind the same port;
  // exclusive use refuses it.
  BOOL yes = TRUE;
  setsockopt(static_cast<SOCKET>(sock), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
             sizeof(yes));
}

void widenListenQueue(intptr_t sock) { listen(static_cast<SOCKET>(sock), SOMAXCONN); }

}  // namespace stewdesk::localui
