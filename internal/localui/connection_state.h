// Whether the client of an open connection has gone away, judged from the
// connection's own socket: a one-byte peek that never waits and never
// takes anything off the stream. Used to cancel the work of a request
// whose browser tab was closed or whose fetch was aborted.
#pragma once

#include <cstdint>

namespace stewdesk::localui {

// True when the next read of sock would find the end of the stream (the
// peer closed or shut down its side) or a reset; false while the
// connection is open, also when bytes wait to be read (a next request sent
// ahead of the answer) as long as the peer has not closed behind them, and
// when the socket cannot be asked (nothing is cancelled on a guess). sock is the platform's handle of a connected
// stream socket.
// REQUIRES: nothing else reads sock during the call, and sock stays open.
bool peerClosedConnection(intptr_t sock);

}  // namespace stewdesk::localui
