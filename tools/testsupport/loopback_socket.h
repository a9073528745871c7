// The system's socket calls behind loopback_connection.cpp, on platform
// handles as intptr_t (-1 for none).
#pragma once

#include <cstddef>
#include <cstdint>

namespace stewdesk::testsupport {

// Starts the system's sockets where it needs that; false when it cannot.
bool StartSockets();
// A new TCP socket, or -1.
intptr_t OpenTcpSocket();
// Binds the socket to 127.0.0.1 on a port the system picks and listens
// for one connection; false when a step fails.
bool ListenOnLoopback(intptr_t sock);
// Connects the socket to the address a listening socket is bound to;
// false when it cannot.
bool ConnectToListener(intptr_t sock, intptr_t listener);
// The next connection waiting on a listening socket, or -1.
intptr_t AcceptConnection(intptr_t listener);
// One send, never raising a signal: bytes sent, or 0 or less on an error.
int64_t SendSome(intptr_t sock, const char* data, size_t size);
// Makes closing the socket send a reset instead of the end of the stream.
void ResetOnClose(intptr_t sock);
// Releases the handle.
void ReleaseSocket(intptr_t sock);

}  // namespace stewdesk::testsupport
