#include "cmd/stewdesk/commands.h"

namespace stewdesk::cmd {

base::Status RunUpdate(const Args&, IO&) { return NotAvailable("update"); }

}  // namespace stewdesk::cmd
