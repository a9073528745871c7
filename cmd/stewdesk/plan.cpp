#include "cmd/stewdesk/commands.h"

namespace stewdesk::cmd {

base::Status RunPlan(const Args&, IO&) { return NotAvailable("plan"); }

}  // namespace stewdesk::cmd
