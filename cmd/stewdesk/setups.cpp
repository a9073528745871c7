#include "cmd/stewdesk/commands.h"

namespace stewdesk::cmd {

base::Status RunSetups(const Args&, IO&) { return NotAvailable("setups"); }

}  // namespace stewdesk::cmd
