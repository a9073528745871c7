// Simulator status, replay match and control endpoints.
// Not in this build yet: every route answers 501.
#include "internal/localui/handlers.h"

namespace stewdesk::localui {

void handleSimStatus(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleSimMatchReplay(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleSimControl(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }

}  // namespace stewdesk::localui
