// Update check and apply endpoints.
// Not in this build yet: every route answers 501.
#include "internal/localui/handlers.h"

namespace stewdesk::localui {

void handleUpdateCheck(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleUpdateApply(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }

}  // namespace stewdesk::localui
