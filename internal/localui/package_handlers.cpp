// Package listing, reading, deletion, media, precheck and submit
// endpoints. Package ids and file paths come from the page and are
// confined to the output folder before anything is read.
#include "internal/base/u8path.h"
#include "internal/localui/env_state.h"
#include "internal/localui/guard.h"
#include "internal/localui/handlers.h"
#include "internal/localui/package_media.h"
#include "internal/localui/package_service.h"
#include "internal/localui/packages.h"
#include "internal/localui/replies.h"
#include "internal/localui/server.h"

namespace stewdesk::localui {

namespace {

// The service address and token for a package request, or the answer
// that refuses it.
std::optional<ServiceAccess> packageAccess(const Server& s, const std::string& workerURL, Response& resp) {
  auto auth = resolveAuth(s, workerURL);
  if (!auth) {
    writeErr(resp, 400, auth.error().message);
    return std::nullopt;
  }
  ServiceAccess a;
  a.Address = auth->address;
  a.Token = auth->token;
  a.SessionPath = activeProfile(s).SessionPath;
  a.HTTP = s.cfg.HTTP;
  a.Clock = s.cfg.Clock;
  return a;
}

}  // namespace

void handleListPackages(Server& s, const Request&, Response& resp) { writeJSON(resp, 200, listPackages(s.cfg.OutDir)); }

void handleGetPackage(Server& s, const Request& req, Response& resp) {
  auto dir = packageDirInside(s.cfg.OutDir, req.Param("id"));
  if (!dir) return writeReply(resp, dir.error());
  writeJSON(resp, 200, packageDetail(*dir));
}

void handleDeletePackage(Server& s, const Request& req, Response& resp) {
  writeReply(resp, deletePackage(s.cfg.OutDir, req.Param("id"), s.submits));
}

void handleServePackageFile(Server& s, const Request& req, Response& resp) {
  PackageFileTarget t = resolvePackageFile(s.cfg.OutDir, req.Param("id"), req.Param("*"));
  if (t.Status != 200) return writePlainText(resp, t.Status, t.Text);
  // The guard let a media path through without the token; the file it
  // resolved to (through links, say) must be media too.
  if (!hasValidToken(req, s.csrfToken) && !isTokenFreeMediaName(base::PathToUTF8(base::PathFromUTF8(t.Path).filename()))) {
    return writeErr(resp, 403, std::string(kTokenRefusal));
  }
  servePackageMedia(req, resp, t.Path);
}

void handleSubmitProgress(Server& s, const Request& req, Response& resp) {
  const std::string id = req.Param("id");
  auto dir = safePkgDir(s.cfg.OutDir, id);
  if (!dir) return writeErr(resp, 404, dir.error().message);
  writeJSON(resp, 200, uploader::ToJson(s.submits.Get(id)));
}

void handlePrecheck(Server& s, const Request& req, Response& resp) {
  auto dir = packageDirInside(s.cfg.OutDir, req.Param("id"));
  if (!dir) return writeReply(resp, dir.error());
  PackageServiceBody body = parsePackageServiceBody(req.body);
  auto access = packageAccess(s, body.WorkerURL, resp);
  if (!access) return;
  writeReply(resp, runPrecheck(*dir, *access));
}

void handleSubmit(Server& s, const Request& req, Response& resp) {
  const std::string id = req.Param("id");
  auto dir = packageDirInside(s.cfg.OutDir, id);
  if (!dir) return writeReply(resp, dir.error());
  PackageServiceBody body = parsePackageServiceBody(req.body);
  auto access = packageAccess(s, body.WorkerURL, resp);
  if (!access) return;
  writeReply(resp, runSubmit(s.submits, id, *dir, *access, body.RunAI, req.cancel));
}

}  // namespace stewdesk::localui
