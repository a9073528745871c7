/*
 * Builds the Studio's server from its configuration and takes each request through the same checks
 * to its handler. NewServer fills the defaults first, since the later steps read them, then sets
 * up the environment stores, the request token and the route table. A request can pass twice
 * through routeFor: in AdmitHead with only its head, to learn how much body may be read, and in
 * Handler with the body present. The route table must stay unchanged while serving, because
 * routeFor hands out pointers into it.
 */
#include "internal/localui/server.h"

#include <openssl/rand.h>

#include <iostream>

#include "internal/base/hex.h"
#include "internal/base/text.h"
#include "internal/capture/platform.h"
#include "internal/envprofile/env_names.h"
#include "internal/envprofile/store_file.h"
#include "internal/envprofile/worker_url.h"
#include "internal/localui/guard.h"
#include "internal/localui/handlers.h"
#include "internal/localui/replies.h"
#include "internal/packager/staging.h"
#include "internal/setups/setups.h"

namespace stewdesk::localui {

namespace {

constexpr int64_t kDefaultMaxReplayBytes = 31'457'280;  // 30 MiB
// The car's setup YAML with the upload's other fields, JSON-encoded.
constexpr size_t kSetupUploadMaxBodyBytes = size_t{1} << 20;

// RAND_bytes reports success only with 1, so every other result counts as a failure. It takes its
// length as an int, which the 16 bytes asked for by randomCSRFToken fit easily.
base::Status systemRandomBytes(std::span<unsigned char> out) {
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    return base::Fail("the system's random source failed");
  }
  return {};
}

// Only empty or null fields are filled, so a value the caller set stays. The process runner and
// the clock are plain pointers that the server does not own; whatever a caller passes must outlive
// it.
void applyDefaults(Config& cfg) {
  if (cfg.OutDir.empty()) cfg.OutDir = "out/packages";
  // "ddagrab" on Windows; the Linux stand-ins record with "x11grab".
  if (cfg.CaptureBackend.empty()) cfg.CaptureBackend = capture::DefaultCaptureBackend();
  if (cfg.Encoder.empty()) cfg.Encoder = "auto";
  if (!cfg.NewKVSDK) cfg.NewKVSDK = kvsdk::NewClient;
  if (!cfg.RandomBytes) cfg.RandomBytes = systemRandomBytes;
  if (!cfg.RunFFmpegContext) cfg.RunFFmpegContext = &capture::RealProcessRunner();
  if (!cfg.Clock) cfg.Clock = &base::RealClock();
}

// The store with the command-line overrides applied to the active
// environment; nothing of this is saved.
envprofile::Store applyOverrides(envprofile::Store store, const Config& cfg) {
  // Whether an environment was named decides where the service address and the session path go:
  // into that environment's profile if so, otherwise into the store's own fields. The three
  // folders go into the profile either way.
  bool envGiven = !base::TrimSpace(cfg.EnvName).empty();
  if (envGiven) store.Active = envprofile::NormalizeEnv(cfg.EnvName);
  std::string active = envprofile::NormalizeEnv(store.Active);
  // A working copy: the changes below reach the store only when it is put back under the active
  // name at the end.
  envprofile::Profile p = envprofile::StoredProfile(store, active, cfg.Env);
  if (std::string url = base::TrimSpaceAndSlashes(cfg.WorkerURL); !url.empty()) {
    (envGiven ? p.WorkerURL : store.WorkerURL) = url;
  }
  // Trimming only decides whether an override was given; the path is stored as typed, spaces
  // included.
  if (!base::TrimSpace(cfg.ReplayDir).empty()) p.ReplayDir = cfg.ReplayDir;
  if (!base::TrimSpace(cfg.SetupsDir).empty()) p.SetupsDir = cfg.SetupsDir;
  if (!base::TrimSpace(cfg.TelemetryDir).empty()) p.TelemetryDir = cfg.TelemetryDir;
  if (!base::TrimSpace(cfg.SessionPath).empty()) {
    (envGiven ? p.SessionPath : store.SessionPath) = cfg.SessionPath;
  }
  store.Profiles[active] = std::move(p);
  return store;
}

}  // namespace

// Zero and negative values both mean the default, so a caller never gets a limit below 1.
int64_t replayLimit(const Config& cfg) {
  return cfg.MaxReplayBytes >= 1 ? cfg.MaxReplayBytes : kDefaultMaxReplayBytes;
}

// An empty function falls back to the system's source, so this also works with a Config that has
// not been through applyDefaults.
base::Result<std::string> randomCSRFToken(const RandomBytesFunc& random) {
  std::array<unsigned char, 16> buf{};
  if (auto st = (random ? random : RandomBytesFunc(systemRandomBytes))(buf); !st) {
    return base::FailWrap("could not make the request token", st.error());
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : buf) {
    // High half first, so the byte 0x3f becomes "3f" and 16 bytes give 32 digits.
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

// The order of the rows matters only between equal scores, since findRoute ranks the matches. "/"
// matches every path that starts with a slash: an unknown GET path goes to handlePage, and an
// unknown POST path is answered 405 with "GET, HEAD". A row without a fourth value takes
// kDefaultMaxBodyBytes.
std::vector<Route> studioRoutes() {
  return {
      {"GET", "/", handlePage},
      {"GET", "/api/config", handleConfig},
      {"POST", "/api/shutdown", handleShutdown},
      {"GET", "/api/env", handleGetEnv},
      {"POST", "/api/env", handleSetEnv},
      {"GET", "/api/update/check", handleUpdateCheck},
      {"POST", "/api/update/apply", handleUpdateApply},
      {"GET", "/api/auth/status", handleAuthStatus},
      {"POST", "/api/auth/redeem", handleAuthRedeem},
      {"POST", "/api/auth/logout", handleAuthLogout},
      {"GET", "/api/replays", handleListReplays},
      {"POST", "/api/replays/inspect", handleInspectReplay},
      {"GET", "/api/sim/status", handleSimStatus},
      {"GET", "/api/sim/match-replay", handleSimMatchReplay},
      {"POST", "/api/sim/control", handleSimControl},
      {"POST", "/api/plan", handlePlan},
      {"POST", "/api/render", handleRender},
      {"GET", "/api/render/progress", handleRenderProgress},
      {"POST", "/api/render/abort", handleRenderAbort},
      {"GET", "/api/packages", handleListPackages},
      {"GET", "/api/packages/{id}", handleGetPackage},
      {"DELETE", "/api/packages/{id}", handleDeletePackage},
      {"GET", "/api/packages/{id}/files/", handleServePackageFile},
      {"GET", "/api/packages/{id}/submit-progress", handleSubmitProgress},
      {"POST", "/api/packages/{id}/precheck", handlePrecheck},
      {"POST", "/api/packages/{id}/submit", handleSubmit},
      {"GET", "/api/steward/profiles", handleStewardProfiles},
      {"POST", "/api/steward/profile", handleStewardChooseProfile},
      {"POST", "/api/steward/plan-check", handleStewardPlanCheck},
      {"GET", "/api/steward/packages/{id}/check", handleStewardPackageCheck},
      {"GET", "/api/steward/packages/{id}/form-text", handleStewardFormText},
      {"GET", "/api/steward/packages/{id}/export", handleStewardExport},
      {"GET", "/api/setups/local", handleListLocalSetups},
      {"GET", "/api/setups/sim-yaml", handleSimSetupYAML},
      {"GET", "/api/setups/cloud", handleListCloudSetups},
      // The setup travels as the car's YAML text beside the file's path.
      {"POST", "/api/setups/upload", handleUploadSetup, kSetupUploadMaxBodyBytes},
      // A picked setup file, its bytes as the body.
      {"POST", "/api/setups/import", handleImportLocalSetup, setups::MaxSetupBytes},
      {"GET", "/api/setups/cloud/{id}", handleGetCloudSetup},
      {"GET", "/api/setups/cloud/{id}/diff", handleDiffCloudSetup},
      {"POST", "/api/setups/cloud/{id}/share", handleCreateCloudSetupShare},
      {"DELETE", "/api/setups/cloud/{id}/shares/{shareId}", handleRevokeCloudSetupShare},
      {"POST", "/api/setups/cloud/{id}/install", handleInstallCloudSetup},
      {"POST", "/api/setups/shared/resolve", handleResolveSharedSetup},
      {"POST", "/api/setups/shared/install", handleInstallSharedSetup},
  };
}

base::Result<std::unique_ptr<Server>> NewServer(Config cfg) {
  applyDefaults(cfg);
  auto s = std::make_unique<Server>();

  // This store stays in use when no profiles path is given.
  envprofile::Store store = envprofile::DefaultStore(cfg.Env);
  if (!base::TrimSpace(cfg.ProfilesPath).empty()) {
    auto loaded = envprofile::LoadStore(cfg.ProfilesPath, cfg.Env);
    // The loaded store is taken even when an error came with it: a bad profiles file leads to a
    // warning and a recorded message, not to a failed start.
    store = std::move(loaded.store);
    if (loaded.err) {
      std::cerr << "warning: could not load profiles (" << cfg.ProfilesPath << "): " << loaded.err->message << "\n";
      s->envLoadErr = loaded.err->message;
      // An invalid service address is the one load error that does not mark the file as
      // unreadable, so it does not block environment changes.
      s->envFileUnreadable = !base::As<envprofile::InvalidWorkerURL>(*loaded.err);
    }
  }
  // Copied before the overrides go in; the next line moves the store away. Swapping the two would
  // let command-line values reach profiles.json with the next saved change.
  s->envSavedStore = std::make_shared<const envprofile::Store>(store);
  s->envStore = std::make_shared<const envprofile::Store>(applyOverrides(std::move(store), cfg));

  auto token = randomCSRFToken(cfg.RandomBytes);
  if (!token) return std::unexpected(token.error());
  s->csrfToken = std::move(*token);
  s->routes = studioRoutes();
  // Packages half-built by an earlier run that was killed: nobody finishes
  // them, and they may hold large videos.
  packager::RemoveStagingFolders(cfg.OutDir);
  // Moved last, because the steps above still read the paths, the overrides and the random source
  // from cfg.
  s->cfg = std::move(cfg);
  return s;
}

void writeBodyTooLarge(Response& resp, size_t limit) {
  writeErr(resp, 413, "request body too large (this endpoint takes at most " + std::to_string(limit) + " bytes)");
}

// The order counts: the guard judges the request before anything else is answered, and the path is
// cleaned before it is routed. On null, resp already holds the full answer and the caller must
// only send it.
const Route* Server::routeFor(const Request& req, Response& resp, std::map<std::string, std::string>& params) {
  if (auto refusal = checkRequest(req, csrfToken, resp)) {
    writeErr(resp, refusal->status, refusal->message);
    return nullptr;
  }
  // A NUL would cut the path where a file is opened, after the guard and
  // the routes judged the whole of it.
  if (req.path.find('\0') != std::string::npos) {
    writeErr(resp, 400, "invalid request path");
    return nullptr;
  }
  std::string clean = cleanURLPath(req.path);
  // An unclean path is redirected, not silently corrected, and before any route is looked up:
  // "/a//b" gets a 301 to "/a/b" whether or not a route exists there. Past this point req.path is
  // the cleaned form.
  if (clean != req.path) {
    resp.status = 301;
    resp.SetHeader("Location", clean);
    return nullptr;
  }
  RouteMatch m = findRoute(routes, req.method, req.path);
  if (!m.route) {
    if (m.status == 405) {
      resp.SetHeader("Allow", m.allow);
      writePlainText(resp, 405, "Method Not Allowed");
    } else {
      writePlainText(resp, 404, "404 page not found");
    }
    return nullptr;
  }
  params = std::move(m.params);
  return m.route;
}

std::optional<size_t> Server::AdmitHead(const Request& head, std::optional<uint64_t> declaredBodyBytes,
                                        Response& resp) {
  std::map<std::string, std::string> params;
  const Route* route = routeFor(head, resp, params);
  if (!route) return std::nullopt;
  // A body of exactly the limit is admitted. With no declared length nothing can be refused yet,
  // so whoever reads the body has to hold it to the returned limit.
  if (declaredBodyBytes && *declaredBodyBytes > route->maxBodyBytes) {
    writeBodyTooLarge(resp, route->maxBodyBytes);
    return std::nullopt;
  }
  // The guard's headers go out with the answer Handler gives later.
  resp = Response{};
  return route->maxBodyBytes;
}

void Server::Handler(Request req, Response& resp) {
  // routeFor writes the path parameters into the same request it reads. That works because it
  // assigns them last, after its final use of the method and path.
  const Route* route = routeFor(req, resp, req.pathParams);
  if (!route) return;
  // Checked again on the real size, which covers a body whose length was not declared and a caller
  // that skipped AdmitHead.
  if (req.body.size() > route->maxBodyBytes) return writeBodyTooLarge(resp, route->maxBodyBytes);
  route->handler(*this, req, resp);
}

}  // namespace stewdesk::localui
