#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "internal/localui/connection_state.h"

namespace stewdesk::localui {
namespace {

// The peer's end of the stream (FIN) or an error, even behind bytes not
// yet read: a client that sent a next request and then went away. Linux
// reports the half-close as POLLRDHUP; where that is missing, only the
// peek below judges.
bool hangUpReported(int fd) {
#ifdef POLLRDHUP
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  for (;;) {
    int r = ::poll(&p, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    return r > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }
#else
  (void)fd;
  return false;
#endif
}

}  // namespace

bool peerClosedConnection(intptr_t sock) {
  const int fd = static_cast<int>(sock);
  if (hangUpReported(fd)) return true;
  char byte = 0;
  for (;;) {
    ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) return false;  // bytes of a next request, the stream still open
    if (n == 0) return true;  // the end of the stream
    if (errno == EINTR) continue;
    // EAGAIN: open, nothing sent; anything unexpected is no proof.
    return errno == ECONNRESET || errno == ECONNABORTED || errno == EPIPE || errno == ENOTCONN ||
           errno == ETIMEDOUT;
  }
}

}  // namespace stewdesk::localui
