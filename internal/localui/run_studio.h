// Running the Studio for a whole session: the server made from its
// configuration, the listener, the serving thread, and one shutdown for
// the page's quit and for Ctrl-C (or SIGTERM) alike. A running render is
// aborted first, so the simulator is put back and ffmpeg stopped before
// the server goes away.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "internal/base/error.h"
#include "internal/localui/http_server.h"
#include "internal/localui/server.h"

namespace stewdesk::localui {

struct StudioRun {
  ListenAddress listen;
  std::ostream* out = nullptr;  // the shutdown lines; must outlive the call
  // Called once the address is bound with "http://host:port" (print it,
  // open the browser).
  std::function<void(const std::string& address)> onListening;
};

// Serves until the page asks to quit or the process is interrupted, then
// stops, letting running requests finish for a few seconds; requests still
// running past that are left to the process's end. Errors: NewServer's, the
// bind's, and "the Studio server stopped unexpectedly" when serving ended
// by itself. cfg.OnShutdown is set here.
base::Status RunStudio(Config cfg, const StudioRun& run);

}  // namespace stewdesk::localui
