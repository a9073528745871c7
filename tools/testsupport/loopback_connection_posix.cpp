#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/testsupport/loopback_connection.h"
#include "tools/testsupport/loopback_socket.h"

namespace stewdesk::testsupport {

bool StartSockets() { return true; }

intptr_t OpenTcpSocket() { return socket(AF_INET, SOCK_STREAM, 0); }

bool ListenOnLoopback(intptr_t sock) {
  int listener = static_cast<int>(sock);
  // The port stays 0 from the zeroed struct, so bind picks a free one; ConnectToListener learns it
  // through getsockname.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && listen(listener, 1) == 0;
}

bool ConnectToListener(intptr_t sock, intptr_t listener) {
  sockaddr_in addr{};
  socklen_t len = sizeof(addr);
  return getsockname(static_cast<int>(listener), reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
         connect(static_cast<int>(sock), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
}

intptr_t AcceptConnection(intptr_t listener) { return accept(static_cast<int>(listener), nullptr, nullptr); }

int64_t SendSome(intptr_t sock, const char* data, size_t size) {
  // Without MSG_NOSIGNAL, sending to a peer that has gone would raise SIGPIPE, which by default
  // ends the test process.
  return send(static_cast<int>(sock), data, size, MSG_NOSIGNAL);
}

void ShutdownSending(intptr_t sock) { shutdown(static_cast<int>(sock), SHUT_WR); }

void ResetOnClose(intptr_t sock) {
  // Linger switched on with a time of 0 seconds makes a later close drop unsent data and send RST.
  linger l{1, 0};
  setsockopt(static_cast<int>(sock), SOL_SOCKET, SO_LINGER, &l, sizeof(l));
}

void ReleaseSocket(intptr_t sock) { close(static_cast<int>(sock)); }

}  // namespace stewdesk::testsupport
