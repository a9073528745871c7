/*
 * Does the same socket work through Winsock, where handles are unsigned SOCKET values and failures
 * show as INVALID_SOCKET. StartSockets has to succeed before the other calls can work. After that
 * the order is open, listen, connect, accept, because the client reads the listener's chosen port
 * from the listener itself.
 */
#include <winsock2.h>

#include <climits>

#include "tools/testsupport/loopback_connection.h"
#include "tools/testsupport/loopback_socket.h"

namespace stewdesk::testsupport {

namespace {

// Turns the unsigned INVALID_SOCKET into the -1 that callers test for, so a failed socket or
// accept looks the same as on POSIX.
intptr_t handle(SOCKET s) { return s == INVALID_SOCKET ? -1 : static_cast<intptr_t>(s); }

}  // namespace

bool StartSockets() {
  // Counted by the system: a start of our own is harmless where the
  // program already started sockets.
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

intptr_t OpenTcpSocket() { return handle(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)); }

bool ListenOnLoopback(intptr_t sock) {
  SOCKET listener = static_cast<SOCKET>(sock);
  // The zeroed port asks bind for a free one.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && listen(listener, 1) == 0;
}

bool ConnectToListener(intptr_t sock, intptr_t listener) {
  sockaddr_in addr{};
  int len = sizeof(addr);
  return getsockname(static_cast<SOCKET>(listener), reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
         connect(static_cast<SOCKET>(sock), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
}

intptr_t AcceptConnection(intptr_t listener) { return handle(accept(static_cast<SOCKET>(listener), nullptr, nullptr)); }

int64_t SendSome(intptr_t sock, const char* data, size_t size) {
  // Winsock's send takes an int length, so a larger size is cut to INT_MAX. The caller has to
  // continue from the returned count.
  int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
  return send(static_cast<SOCKET>(sock), data, chunk, 0);
}

void ShutdownSending(intptr_t sock) { shutdown(static_cast<SOCKET>(sock), SD_SEND); }

void ResetOnClose(intptr_t sock) {
  // On with 0 seconds: closesocket then discards pending data and resets the connection.
  linger l{1, 0};
  setsockopt(static_cast<SOCKET>(sock), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof(l));
}

void ReleaseSocket(intptr_t sock) { closesocket(static_cast<SOCKET>(sock)); }

}  // namespace stewdesk::testsupport
