// The few socket operations the Studio's connection loop needs, on an
// accepted connection's platform handle: waiting, reading, writing, the two
// addresses and closing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace stewdesk::localui {

enum class WaitResult { ready, timeout, failed };

// Waits up to timeoutMs for bytes (or the end of the stream) to read.
WaitResult waitReadable(intptr_t sock, int timeoutMs);
// Waits up to timeoutMs until a write would not block.
WaitResult waitWritable(intptr_t sock, int timeoutMs);

// One receive: bytes read, 0 at the end of the stream, -1 on an error.
int64_t receiveSome(intptr_t sock, char* buf, size_t size);
// One send, never raising a signal: bytes sent or -1.
int64_t sendSome(intptr_t sock, const char* buf, size_t size);

// The peer's and our own address as text ("127.0.0.1", "::1") and port;
// empty and 0 when they cannot be read.
void peerAddress(intptr_t sock, std::string& ip, int& port);
void localAddress(intptr_t sock, std::string& ip, int& port);

// Sends the end of the stream; reading stays possible.
void shutdownWrite(intptr_t sock);
// Shuts both directions down and releases the handle.
void closeConnection(intptr_t sock);

}  // namespace stewdesk::localui
