#include "cmd/stewdesk/commands.h"

namespace stewdesk::cmd {

base::Status RunSimInspect(const Args&, IO&) { return NotAvailable("sim-inspect"); }

}  // namespace stewdesk::cmd
