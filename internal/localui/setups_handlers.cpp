// Local and cloud setup endpoints.
// Not in this build yet: every route answers 501.
#include "internal/localui/handlers.h"

namespace stewdesk::localui {

void handleListLocalSetups(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleSimSetupYAML(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleListCloudSetups(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleUploadSetup(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleGetCloudSetup(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleDiffCloudSetup(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleCreateCloudSetupShare(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleRevokeCloudSetupShare(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleInstallCloudSetup(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleResolveSharedSetup(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }
void handleInstallSharedSetup(Server&, const Request&, Response& resp) { writeNotAvailable(resp); }

}  // namespace stewdesk::localui
