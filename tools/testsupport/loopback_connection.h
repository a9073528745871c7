// A connected TCP pair on 127.0.0.1 for tests of code that works on a
// connection's own socket: the accepted (server) end and the client end,
// as platform handles, and what a client can do to the connection (send,
// shut down its side, close, reset). Handles still open are closed when
// the pair goes away.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace stewdesk::testsupport {

struct LoopbackConnection {
  intptr_t accepted = -1;
  intptr_t client = -1;

  LoopbackConnection() = default;
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;
  LoopbackConnection(LoopbackConnection&& o) noexcept : accepted(o.accepted), client(o.client) {
    o.accepted = o.client = -1;
  }
  ~LoopbackConnection();
};

// nullopt when the system gives no loopback connection.
std::optional<LoopbackConnection> OpenLoopbackConnection();

// Sends all of bytes; false on an error.
bool SendAll(intptr_t sock, std::string_view bytes);
// Sends the end of the stream (FIN); the socket stays open.
void ShutdownSending(intptr_t sock);
// Closes the socket normally (FIN) and sets the handle to -1.
void CloseSocket(intptr_t& sock);
// Closes the socket with a reset (RST) and sets the handle to -1.
void ResetSocket(intptr_t& sock);

}  // namespace stewdesk::testsupport
