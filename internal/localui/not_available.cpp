/*
 * Answers a request with status 501 and one fixed error message.
 */
#include "internal/localui/handlers.h"
#include "internal/localui/replies.h"

namespace stewdesk::localui {

void writeNotAvailable(Response& resp) { writeErr(resp, 501, "not available in this build yet"); }

}  // namespace stewdesk::localui
