#include "cmd/stewdesk/commands.h"

namespace stewdesk::cmd {

base::Status RunEnv(const Args&, IO&) { return NotAvailable("env"); }

}  // namespace stewdesk::cmd
