#include "cmd/stewdesk/commands.h"

namespace stewdesk::cmd {

base::Status RunServe(const Args&, IO&) { return NotAvailable("serve"); }

}  // namespace stewdesk::cmd
