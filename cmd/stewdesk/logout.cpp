#include "cmd/stewdesk/commands.h"

namespace stewdesk::cmd {

base::Status RunLogout(const Args&, IO&) { return NotAvailable("logout"); }

}  // namespace stewdesk::cmd
