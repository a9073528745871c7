// Sign-in endpoints.
// Not in this build yet: every route answers 501.
#include "internal/localui/handlers.h"

namespace stewdesk::localui {

void handleAuthStatus(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleAuthRedeem(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleAuthLogout(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }

}  // namespace stewdesk::localui
