#include "cmd/stewdesk/commands.h"

namespace stewdesk::cmd {

base::Status RunAudit(const Args&, IO&) { return NotAvailable("audit"); }

}  // namespace stewdesk::cmd
