// Package, precheck and submit endpoints.
// Not in this build yet: every route answers 501.
#include "internal/localui/handlers.h"

namespace stewdesk::localui {

void handleListPackages(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleGetPackage(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleDeletePackage(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleServePackageFile(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleSubmitProgress(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handlePrecheck(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleSubmit(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }

}  // namespace stewdesk::localui
