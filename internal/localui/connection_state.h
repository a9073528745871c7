// Whether the client of an open connection has gone away, judged from the
// system's TCP table: our side waits to close (the peer sent FIN) or the
// connection is no longer in the table (reset). Used to cancel the work of
// a request whose browser tab was closed or whose fetch was aborted.
#pragma once

#include <string>

namespace stewdesk::localui {

struct ConnectionID {
  std::string remoteAddr;  // as the server reported it ("127.0.0.1", "::1")
  int remotePort = 0;
  int localPort = 0;
};

// True when the connection is known to be closed by the peer; false while
// it is open or when the table cannot be read (nothing is cancelled on a
// guess).
bool peerClosedConnection(const ConnectionID& c);

}  // namespace stewdesk::localui
