#include <sys/socket.h>

#include <cerrno>

#include "internal/localui/connection_state.h"

namespace stewdesk::localui {

bool peerClosedConnection(intptr_t sock) {
  char byte = 0;
  for (;;) {
    ssize_t n = recv(static_cast<int>(sock), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) return false;  // bytes of a next request: still open
    if (n == 0) return true;  // the end of the stream
    if (errno == EINTR) continue;
    // EAGAIN: open, nothing sent; anything unexpected is no proof.
    return errno == ECONNRESET || errno == ECONNABORTED || errno == EPIPE || errno == ENOTCONN ||
           errno == ETIMEDOUT;
  }
}

}  // namespace stewdesk::localui
