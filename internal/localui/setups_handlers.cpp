// Car-setup endpoints: the local folder and the simulator's setup text
// without sign-in, the cloud vault of the active environment with it.
#include "internal/localui/env_state.h"
#include "internal/localui/handlers.h"
#include "internal/localui/replies.h"
#include "internal/localui/server.h"
#include "internal/localui/setups_service.h"

namespace stewdesk::localui {

namespace {

// setupClientAndCheckEnv: the active profile's own address (never one the
// page names), its sign-in, and a service that serves the environment.
// Answers the refusal itself and returns nullopt.
std::optional<SetupService> setupClientAndCheckEnv(const Server& s, const Request& req, Response& resp) {
  envprofile::Profile p = activeProfile(s);
  auto auth = resolveAuth(s, p.WorkerURL);
  if (!auth) {
    writeErr(resp, 400, auth.error().message);
    return std::nullopt;
  }
  SetupAccess a;
  a.EnvName = p.Name;
  a.Address = auth->address;
  a.Token = auth->token;
  a.SetupsDir = p.SetupsDir;
  a.SessionPath = p.SessionPath;
  a.HTTP = s.cfg.HTTP;
  auto service = openSetupService(a, req.cancel);
  if (!service) {
    writeReply(resp, service.error());
    return std::nullopt;
  }
  return std::move(*service);
}

std::optional<std::string> queryValue(const Request& req, const char* key) {
  auto it = req.query.find(key);
  if (it == req.query.end()) return std::nullopt;
  return it->second;
}

}  // namespace

void handleListLocalSetups(Server& s, const Request&, Response& resp) {
  envprofile::Profile p = activeProfile(s);
  writeReply(resp, listLocalSetups(p.Name, p.SetupsDir));
}

// The raw bytes of a file the user picked, copied into the setups folder;
// needs no sign-in.
void handleImportLocalSetup(Server& s, const Request& req, Response& resp) {
  envprofile::Profile p = activeProfile(s);
  const std::string replace = req.Query("replace");
  writeReply(resp, importLocalSetup(p.SetupsDir, req.Query("car_dir"), req.Query("filename"), req.body,
                                    replace == "1" || replace == "true"));
}

void handleSimSetupYAML(Server& s, const Request&, Response& resp) { writeReply(resp, simSetupYAML(s.cfg.NewKVSDK)); }

void handleListCloudSetups(Server& s, const Request& req, Response& resp) {
  if (auto svc = setupClientAndCheckEnv(s, req, resp)) writeReply(resp, listCloudSetups(*svc, req.Query("car_dir")));
}

void handleUploadSetup(Server& s, const Request& req, Response& resp) {
  // A wrongly typed field is refused like bad JSON, before the sign-in checks.
  if (!parseSetupUploadBody(req.body)) return writeErr(resp, 400, "invalid JSON");
  if (auto svc = setupClientAndCheckEnv(s, req, resp)) writeReply(resp, uploadSetup(*svc, req.body));
}

void handleGetCloudSetup(Server& s, const Request& req, Response& resp) {
  if (auto svc = setupClientAndCheckEnv(s, req, resp)) writeReply(resp, getCloudSetup(*svc, req.Param("id")));
}

void handleDiffCloudSetup(Server& s, const Request& req, Response& resp) {
  if (auto svc = setupClientAndCheckEnv(s, req, resp)) {
    writeReply(resp, diffCloudSetup(*svc, req.Param("id"), queryValue(req, "from"), queryValue(req, "to")));
  }
}

void handleCreateCloudSetupShare(Server& s, const Request& req, Response& resp) {
  if (auto svc = setupClientAndCheckEnv(s, req, resp)) {
    writeReply(resp, createCloudSetupShare(*svc, req.Param("id"), req.body));
  }
}

void handleRevokeCloudSetupShare(Server& s, const Request& req, Response& resp) {
  if (auto svc = setupClientAndCheckEnv(s, req, resp)) {
    writeReply(resp, revokeCloudSetupShare(*svc, req.Param("id"), req.Param("shareId")));
  }
}

void handleInstallCloudSetup(Server& s, const Request& req, Response& resp) {
  if (auto svc = setupClientAndCheckEnv(s, req, resp)) {
    writeReply(resp, installCloudSetup(*svc, req.Param("id"), req.body));
  }
}

void handleResolveSharedSetup(Server& s, const Request& req, Response& resp) {
  if (auto svc = setupClientAndCheckEnv(s, req, resp)) writeReply(resp, resolveSharedSetup(*svc, req.body));
}

void handleInstallSharedSetup(Server& s, const Request& req, Response& resp) {
  if (auto svc = setupClientAndCheckEnv(s, req, resp)) writeReply(resp, installSharedSetup(*svc, req.body));
}

}  // namespace stewdesk::localui
