/*
 * Walks the possible handle values until one is an IPv4 socket with the given pair of ports, then
 * shuts down both directions. The handle itself is left open for its owner to close.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "tools/kvservice/hang_up.h"

namespace stewdesk::kvservice {

// Sockets are handles on Windows, multiples of 4; the ones that are not
// sockets fail getsockname.
bool ShutDownConnection(int localPort, int remotePort) {
  for (uintptr_t h = 4; h < 65536; h += 4) {
    auto s = static_cast<SOCKET>(h);
    sockaddr_storage local{}, peer{};
    int llen = sizeof local, plen = sizeof peer;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &llen) != 0) continue;
    // The listening socket has the same local port but no peer, so this call fails and it is
    // passed over.
    if (::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &plen) != 0) continue;
    if (local.ss_family != AF_INET || peer.ss_family != AF_INET) continue;
    auto* l = reinterpret_cast<sockaddr_in*>(&local);
    auto* p = reinterpret_cast<sockaddr_in*>(&peer);
    if (ntohs(l->sin_port) == localPort && ntohs(p->sin_port) == remotePort) {
      ::shutdown(s, SD_BOTH);
      return true;
    }
  }
  return false;
}

}  // namespace stewdesk::kvservice
