#include <winsock2.h>

#include <climits>

#include "tools/testsupport/loopback_connection.h"

namespace stewdesk::testsupport {

namespace {

constexpr intptr_t kNone = -1;

intptr_t handle(SOCKET s) { return s == INVALID_SOCKET ? kNone : static_cast<intptr_t>(s); }

}  // namespace

LoopbackConnection::~LoopbackConnection() {
  CloseSocket(accepted);
  CloseSocket(client);
}

std::optional<LoopbackConnection> OpenLoopbackConnection() {
  // Counted by the system: a start of our own is harmless where the
  // program already started sockets.
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return std::nullopt;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return std::nullopt;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof(addr);
  LoopbackConnection c;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && listen(listener, 1) == 0 &&
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (client != INVALID_SOCKET && connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
      c.client = handle(client);
      c.accepted = handle(accept(listener, nullptr, nullptr));
    } else if (client != INVALID_SOCKET) {
      closesocket(client);
    }
  }
  closesocket(listener);
  if (c.client == kNone || c.accepted == kNone) return std::nullopt;
  return c;
}

bool SendAll(intptr_t sock, std::string_view bytes) {
  while (!bytes.empty()) {
    int chunk = bytes.size() > INT_MAX ? INT_MAX : static_cast<int>(bytes.size());
    int n = send(static_cast<SOCKET>(sock), bytes.data(), chunk, 0);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void ShutdownSending(intptr_t sock) { shutdown(static_cast<SOCKET>(sock), SD_SEND); }

void CloseSocket(intptr_t& sock) {
  if (sock == kNone) return;
  closesocket(static_cast<SOCKET>(sock));
  sock = kNone;
}

void ResetSocket(intptr_t& sock) {
  if (sock == kNone) return;
  linger l{1, 0};
  setsockopt(static_cast<SOCKET>(sock), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof(l));
  CloseSocket(sock);
}

}  // namespace stewdesk::testsupport
