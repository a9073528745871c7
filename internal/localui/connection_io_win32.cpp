/*
 * The Winsock counterpart of the POSIX socket operations, with the same results for callers: -1 on
 * an error, 0 at the end of the stream. Winsock must have been started by WSAStartup before any of
 * these calls can work.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>

#include "internal/localui/connection_io.h"

namespace stewdesk::localui {

namespace {

// Makes a single WSAPoll call; there is no loop as on POSIX, because Windows does not interrupt
// calls with signals.
WaitResult waitFor(intptr_t sock, short events, int timeoutMs) {
  WSAPOLLFD p{static_cast<SOCKET>(sock), events, 0};
  int n = WSAPoll(&p, 1, timeoutMs);
  if (n > 0) return WaitResult::ready;  // an error or hang-up shows in the next read or write
  if (n == 0) return WaitResult::timeout;
  return WaitResult::failed;
}

// An unknown family leaves the address empty and the port 0, since both are reset before the
// family is looked at.
void addressText(const sockaddr_storage& a, std::string& ip, int& port) {
  char buf[INET6_ADDRSTRLEN] = {};
  ip.clear();
  port = 0;
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    if (inet_ntop(AF_INET, &v4.sin_addr, buf, sizeof(buf))) ip = buf;
    port = ntohs(v4.sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    if (inet_ntop(AF_INET6, &v6.sin6_addr, buf, sizeof(buf))) ip = buf;
    port = ntohs(v6.sin6_port);
  }
}

// Winsock takes lengths as int. A request for 3,000,000,000 bytes is cut to 2,147,483,647 instead
// of turning negative; callers already have to cope with partial transfers.
int chunk(size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

}  // namespace

WaitResult waitReadable(intptr_t sock, int timeoutMs) { return waitFor(sock, POLLRDNORM, timeoutMs); }
WaitResult waitWritable(intptr_t sock, int timeoutMs) { return waitFor(sock, POLLWRNORM, timeoutMs); }

int64_t receiveSome(intptr_t sock, char* buf, size_t size) {
  int n = recv(static_cast<SOCKET>(sock), buf, chunk(size), 0);
  // Turns Winsock's error value into the -1 promised to callers.
  return n == SOCKET_ERROR ? -1 : n;
}

int64_t sendSome(intptr_t sock, const char* buf, size_t size) {
  // Needs no flag against signals, as Windows has no SIGPIPE.
  int n = send(static_cast<SOCKET>(sock), buf, chunk(size), 0);
  return n == SOCKET_ERROR ? -1 : n;
}

void peerAddress(intptr_t sock, std::string& ip, int& port) {
  sockaddr_storage a{};
  int len = sizeof(a);
  // A failed lookup is passed on as an unknown family and so ends as empty and 0.
  if (getpeername(static_cast<SOCKET>(sock), reinterpret_cast<sockaddr*>(&a), &len) != 0) a.ss_family = AF_UNSPEC;
  addressText(a, ip, port);
}

void localAddress(intptr_t sock, std::string& ip, int& port) {
  sockaddr_storage a{};
  int len = sizeof(a);
  if (getsockname(static_cast<SOCKET>(sock), reinterpret_cast<sockaddr*>(&a), &len) != 0) a.ss_family = AF_UNSPEC;
  addressText(a, ip, port);
}

void shutdownWrite(intptr_t sock) { shutdown(static_cast<SOCKET>(sock), SD_SEND); }

// Sockets are not C runtime descriptors here, so closesocket releases them, not close.
void closeConnection(intptr_t sock) {
  shutdown(static_cast<SOCKET>(sock), SD_BOTH);
  closesocket(static_cast<SOCKET>(sock));
}

}  // namespace stewdesk::localui
