#include "cmd/stewdesk/commands.h"

namespace stewdesk::cmd {

base::Status RunSubmit(const Args&, IO&) { return NotAvailable("submit"); }

}  // namespace stewdesk::cmd
