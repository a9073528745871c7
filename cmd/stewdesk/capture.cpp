#include "cmd/stewdesk/commands.h"

namespace stewdesk::cmd {

base::Status RunCapture(const Args&, IO&) { return NotAvailable("capture"); }

}  // namespace stewdesk::cmd
