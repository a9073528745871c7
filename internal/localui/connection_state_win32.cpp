#include <winsock2.h>

#include "internal/localui/connection_state.h"

namespace stewdesk::localui {

// Windows has no per-call "don't wait" flag: the accepted socket (which is
// blocking) is switched to non-blocking for the peek and back. Nothing
// else uses the socket meanwhile (see REQUIRES), so no read or write of
// the connection sees the switch.
bool peerClosedConnection(intptr_t sock) {
  auto s = static_cast<SOCKET>(sock);
  // The peer's end of the stream or an error, even behind bytes not yet
  // read (a client that sent a next request and then went away): a poll
  // that does not wait reports it as a hang-up.
  WSAPOLLFD p{};
  p.fd = s;
  p.events = POLLRDNORM;
  if (WSAPoll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0) return true;
  u_long nonBlocking = 1;
  if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return false;
  char byte = 0;
  int n = recv(s, &byte, 1, MSG_PEEK);
  int err = n == SOCKET_ERROR ? WSAGetLastError() : 0;
  u_long blocking = 0;
  ioctlsocket(s, FIONBIO, &blocking);
  if (n > 0) return false;  // bytes of a next request, the stream still open
  if (n == 0) return true;  // the end of the stream
  // WSAEWOULDBLOCK: open, nothing sent; anything unexpected is no proof.
  return err == WSAECONNRESET || err == WSAECONNABORTED || err == WSAENETRESET || err == WSAESHUTDOWN ||
         err == WSAENOTCONN || err == WSAETIMEDOUT;
}

}  // namespace stewdesk::localui
