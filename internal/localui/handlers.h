// Every handler of the route table. Each is a free function over the
// server's state; the group files (*_handlers.cpp) define them.
#pragma once

#include "internal/localui/http_types.h"

namespace stewdesk::localui {

struct Server;

// page.cpp
void handlePage(Server& s, const Request& req, Response& resp);

// config_handlers.cpp
void handleConfig(Server& s, const Request& req, Response& resp);
void handleShutdown(Server& s, const Request& req, Response& resp);

// env_handlers.cpp
void handleGetEnv(Server& s, const Request& req, Response& resp);
void handleSetEnv(Server& s, const Request& req, Response& resp);

// auth_handlers.cpp
void handleAuthStatus(Server& s, const Request& req, Response& resp);
void handleAuthRedeem(Server& s, const Request& req, Response& resp);
void handleAuthLogout(Server& s, const Request& req, Response& resp);

// replay_handlers.cpp
void handleListReplays(Server& s, const Request& req, Response& resp);
void handleInspectReplay(Server& s, const Request& req, Response& resp);

// update_handlers.cpp
void handleUpdateCheck(Server& s, const Request& req, Response& resp);
void handleUpdateApply(Server& s, const Request& req, Response& resp);

// sim_handlers.cpp
void handleSimStatus(Server& s, const Request& req, Response& resp);
void handleSimMatchReplay(Server& s, const Request& req, Response& resp);
void handleSimControl(Server& s, const Request& req, Response& resp);

// plan_handlers.cpp
void handlePlan(Server& s, const Request& req, Response& resp);

// render_handlers.cpp
void handleRender(Server& s, const Request& req, Response& resp);
void handleRenderProgress(Server& s, const Request& req, Response& resp);
void handleRenderAbort(Server& s, const Request& req, Response& resp);

// package_handlers.cpp
void handleListPackages(Server& s, const Request& req, Response& resp);
void handleGetPackage(Server& s, const Request& req, Response& resp);
void handleDeletePackage(Server& s, const Request& req, Response& resp);
void handleServePackageFile(Server& s, const Request& req, Response& resp);
void handleSubmitProgress(Server& s, const Request& req, Response& resp);
void handlePrecheck(Server& s, const Request& req, Response& resp);
void handleSubmit(Server& s, const Request& req, Response& resp);

// setups_handlers.cpp
void handleListLocalSetups(Server& s, const Request& req, Response& resp);
void handleSimSetupYAML(Server& s, const Request& req, Response& resp);
void handleListCloudSetups(Server& s, const Request& req, Response& resp);
void handleUploadSetup(Server& s, const Request& req, Response& resp);
void handleImportLocalSetup(Server& s, const Request& req, Response& resp);
void handleGetCloudSetup(Server& s, const Request& req, Response& resp);
void handleDiffCloudSetup(Server& s, const Request& req, Response& resp);
void handleCreateCloudSetupShare(Server& s, const Request& req, Response& resp);
void handleRevokeCloudSetupShare(Server& s, const Request& req, Response& resp);
void handleInstallCloudSetup(Server& s, const Request& req, Response& resp);
void handleResolveSharedSetup(Server& s, const Request& req, Response& resp);
void handleInstallSharedSetup(Server& s, const Request& req, Response& resp);

// steward_handlers.cpp
void handleStewardProfiles(Server& s, const Request& req, Response& resp);
void handleStewardChooseProfile(Server& s, const Request& req, Response& resp);
void handleStewardPlanCheck(Server& s, const Request& req, Response& resp);
void handleStewardPackageCheck(Server& s, const Request& req, Response& resp);
void handleStewardFormText(Server& s, const Request& req, Response& resp);
void handleStewardExport(Server& s, const Request& req, Response& resp);

}  // namespace stewdesk::localui
