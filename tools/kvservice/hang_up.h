// Shuts down the stand-in's own TCP connection between its listening port
// and a client's port, found among the process's open sockets. Returns
// whether one was found.
#pragma once

namespace stewdesk::kvservice {

bool ShutDownConnection(int localPort, int remotePort);

}  // namespace stewdesk::kvservice
