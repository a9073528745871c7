/*
 * Builds a connected pair of TCP sockets within one process: a temporary listener takes the
 * client's connection and is then closed. Closing sets the caller's variable to -1, so closing
 * twice does nothing.
 */
#include "tools/testsupport/loopback_connection.h"

#include "tools/testsupport/loopback_socket.h"

namespace stewdesk::testsupport {

LoopbackConnection::~LoopbackConnection() {
  CloseSocket(accepted);
  CloseSocket(client);
}

std::optional<LoopbackConnection> OpenLoopbackConnection() {
  if (!StartSockets()) return std::nullopt;
  intptr_t listener = OpenTcpSocket();
  if (listener < 0) return std::nullopt;
  LoopbackConnection c;
  if (ListenOnLoopback(listener)) {
    intptr_t client = OpenTcpSocket();
    if (client >= 0 && ConnectToListener(client, listener)) {
      c.client = client;
      // One thread can do both sides, because the system completes the connection in the
      // listener's backlog before it is accepted.
      c.accepted = AcceptConnection(listener);
    } else {
      CloseSocket(client);
    }
  }
  CloseSocket(listener);
  if (c.client < 0 || c.accepted < 0) return std::nullopt;
  return c;
}

bool SendAll(intptr_t sock, std::string_view bytes) {
  while (!bytes.empty()) {
    // A send may take only part of the bytes; the rest goes in the next round.
    int64_t n = SendSome(sock, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void CloseSocket(intptr_t& sock) {
  if (sock < 0) return;
  ReleaseSocket(sock);
  sock = -1;
}

void ResetSocket(intptr_t& sock) {
  if (sock < 0) return;
  // This has to come before the close, which it affects.
  ResetOnClose(sock);
  CloseSocket(sock);
}

}  // namespace stewdesk::testsupport
