// Environment endpoints.
// Not in this build yet: every route answers 501.
#include "internal/localui/handlers.h"

namespace stewdesk::localui {

void handleGetEnv(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleSetEnv(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }

}  // namespace stewdesk::localui
