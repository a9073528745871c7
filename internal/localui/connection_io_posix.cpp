/*
 * Carries out the connection loop's socket operations with POSIX calls on a descriptor passed as
 * intptr_t. Calls interrupted by a signal are repeated here, so callers see only data, end of
 * stream, timeout or a real error.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "internal/localui/connection_io.h"

namespace stewdesk::localui {

namespace {

// Shared by both waits, which differ only in the event asked for. A negative timeout makes poll
// wait without limit.
WaitResult waitFor(intptr_t sock, short events, int timeoutMs) {
  pollfd p{static_cast<int>(sock), events, 0};
  for (;;) {
    int n = poll(&p, 1, timeoutMs);
    if (n > 0) return WaitResult::ready;  // an error or hang-up shows in the next read or write
    if (n == 0) return WaitResult::timeout;
    if (errno != EINTR) return WaitResult::failed;
  }
}

// Clears the results first, so a family other than IPv4 and IPv6 leaves an empty address and port
// 0. Ports arrive in network byte order: the bytes 1F 90 become 8080.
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

}  // namespace

WaitResult waitReadable(intptr_t sock, int timeoutMs) { return waitFor(sock, POLLIN, timeoutMs); }
WaitResult waitWritable(intptr_t sock, int timeoutMs) { return waitFor(sock, POLLOUT, timeoutMs); }

int64_t receiveSome(intptr_t sock, char* buf, size_t size) {
  for (;;) {
    ssize_t n = recv(static_cast<int>(sock), buf, size, 0);
    // A return of 0, the end of the stream, passes through; errno counts only after a negative
    // result.
    if (n >= 0 || errno != EINTR) return n;
  }
}

int64_t sendSome(intptr_t sock, const char* buf, size_t size) {
  for (;;) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // ends the process by default. Fewer bytes than asked may be sent, so the caller has to go on
    // from the returned count.
    ssize_t n = send(static_cast<int>(sock), buf, size, MSG_NOSIGNAL);
    if (n >= 0 || errno != EINTR) return n;
  }
}

void peerAddress(intptr_t sock, std::string& ip, int& port) {
  sockaddr_storage a{};
  socklen_t len = sizeof(a);
  // On failure the family is set to one that addressText does not know, which gives the empty
  // result.
  if (getpeername(static_cast<int>(sock), reinterpret_cast<sockaddr*>(&a), &len) != 0) a.ss_family = AF_UNSPEC;
  addressText(a, ip, port);
}

void localAddress(intptr_t sock, std::string& ip, int& port) {
  sockaddr_storage a{};
  socklen_t len = sizeof(a);
  if (getsockname(static_cast<int>(sock), reinterpret_cast<sockaddr*>(&a), &len) != 0) a.ss_family = AF_UNSPEC;
  addressText(a, ip, port);
}

void shutdownWrite(intptr_t sock) { shutdown(static_cast<int>(sock), SHUT_WR); }

// The descriptor must not be used afterwards: the system may give the same number to the next
// connection.
void closeConnection(intptr_t sock) {
  shutdown(static_cast<int>(sock), SHUT_RDWR);
  close(static_cast<int>(sock));
}

}  // namespace stewdesk::localui
