#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/testsupport/loopback_connection.h"

namespace stewdesk::testsupport {

LoopbackConnection::~LoopbackConnection() {
  CloseSocket(accepted);
  CloseSocket(client);
}

std::optional<LoopbackConnection> OpenLoopbackConnection() {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) return std::nullopt;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  LoopbackConnection c;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && listen(listener, 1) == 0 &&
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    int client = socket(AF_INET, SOCK_STREAM, 0);
    if (client >= 0 && connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
      c.client = client;
      c.accepted = accept(listener, nullptr, nullptr);
    } else if (client >= 0) {
      close(client);
    }
  }
  close(listener);
  if (c.client < 0 || c.accepted < 0) return std::nullopt;
  return c;
}

bool SendAll(intptr_t sock, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(static_cast<int>(sock), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void ShutdownSending(intptr_t sock) { shutdown(static_cast<int>(sock), SHUT_WR); }

void CloseSocket(intptr_t& sock) {
  if (sock < 0) return;
  close(static_cast<int>(sock));
  sock = -1;
}

void ResetSocket(intptr_t& sock) {
  if (sock < 0) return;
  linger l{1, 0};
  setsockopt(static_cast<int>(sock), SOL_SOCKET, SO_LINGER, &l, sizeof(l));
  CloseSocket(sock);
}

}  // namespace stewdesk::testsupport
