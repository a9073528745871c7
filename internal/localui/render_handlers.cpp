// Render, render progress and render abort endpoints.
// Not in this build yet: every route answers 501.
#include "internal/localui/handlers.h"

namespace stewdesk::localui {

void handleRender(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleRenderProgress(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleRenderAbort(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }

}  // namespace stewdesk::localui
