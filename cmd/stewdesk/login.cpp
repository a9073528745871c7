#include "cmd/stewdesk/commands.h"

namespace stewdesk::cmd {

base::Status RunLogin(const Args&, IO&) { return NotAvailable("login"); }

}  // namespace stewdesk::cmd
