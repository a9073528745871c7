#include "cmd/stewdesk/commands.h"
#include "internal/version/version.h"

namespace stewdesk::cmd {

// Prints the name and version; further arguments are ignored.
base::Status RunVersion(const Args&, IO& io) {
  io.out << "stewdesk " << version::kVersion << "\n";
  return {};
}

}  // namespace stewdesk::cmd
