#include <sys/socket.h>

#include "internal/localui/listen_socket.h"

namespace stewdesk::localui {

void setListenSocketOptions(intptr_t sock) {
  // Rebinding right after a restart is fine (TIME_WAIT), sharing the port
  // with a live listener is not.
  int yes = 1;
  setsockopt(static_cast<int>(sock), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

void widenListenQueue(intptr_t sock) { listen(static_cast<int>(sock), SOMAXCONN); }

}  // namespace stewdesk::localui
