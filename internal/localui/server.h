// The Studio server: its configuration, the state it owns for its whole
// run and the route table. NewServer builds one Server; Handler answers one
// request (guard, then route). The HTTP listener lives in http_server.h.
//
// Locks: `mu` (readers–writer) guards envStore and envLoadErr; envWriteMu
// lets one environment change run at a time and is always taken before
// mu. The submissions and the render keep their own locks (submits,
// render); the chosen evidence profiles stewardMu. No lock is held while the simulator, ffmpeg or the
// service is called.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

#include "internal/base/cancel.h"
#include "internal/base/clock.h"
#include "internal/base/error.h"
#include "internal/capture/manifest.h"
#include "internal/capture/runner.h"
#include "internal/envprofile/env_vars.h"
#include "internal/envprofile/profile.h"
#include "internal/kvsdk/client.h"
#include "internal/localui/http_types.h"
#include "internal/localui/render_state.h"
#include "internal/localui/router.h"
#include "internal/localui/submit_state.h"
#include "internal/serviceclient/http_transport.h"
#include "internal/uploader/submit.h"

namespace stewdesk::localui {

// Fills the buffer from the operating system's cryptographic source.
using RandomBytesFunc = std::function<base::Status(std::span<unsigned char> out)>;

struct Config {
  std::string EnvName;       // environment from the command line; empty = the stored active one
  std::string ReplayDir;     // replay folder override
  std::string SetupsDir;     // setups folder override
  std::string TelemetryDir;  // telemetry folder override (not set by serve)
  std::string ProfilesPath;  // profiles.json; blank = nothing loaded or saved
  std::string OutDir;        // compiled packages; default "out/packages"
  std::string CapturesDir;   // pre-rendered capture bundles
  std::string WorkerURL;     // service address override
  std::string Token;         // bearer token override, bound to WorkerURL; never shown
  std::string SessionPath;   // session file override
  std::string FFmpegBin;     // explicit ffmpeg path
  std::string CaptureBackend;  // default: the platform's (ddagrab on Windows, x11grab elsewhere)
  std::string Encoder;         // default "auto"
  // Folder of evidence_profiles.json and evidence_profile_choice.json; blank =
  // the built-in evidence profiles only, the chosen one kept for this run.
  std::string StewardDir;
  int64_t MaxReplayBytes = 0;  // 0 = the default limit
  kvsdk::ClientFactory NewKVSDK;                   // default kvsdk::NewClient
  capture::ProcessRunner* RunFFmpegContext = nullptr;  // runs ffmpeg with cancellation; default RealProcessRunner()
  std::function<void()> OnShutdown;                // empty = quitting is refused
  RandomBytesFunc RandomBytes;                     // empty = the system's source (tests replace it)
  const base::Clock* Clock = nullptr;  // package and submission times, filing deadlines; null = base::RealClock()
  std::shared_ptr<serviceclient::Transport> HTTP;       // service transport; null = a fresh libcurl one per client
  // The environment variables that name service addresses and a token:
  // serve passes the ones main read at start; a Config made elsewhere
  // (tests) reads them when it is made.
  envprofile::EnvVars Env = envprofile::ReadEnvVars();
};

struct Server {
  Config cfg;  // after defaults; read-only while serving

  mutable std::shared_mutex mu;
  std::mutex envWriteMu;
  // Replaced whole, never changed in place (GUARDED_BY mu).
  std::shared_ptr<const envprofile::Store> envStore;
  std::string envLoadErr;  // GUARDED_BY mu
  // The store as profiles.json holds it, without the command-line
  // overrides: what an environment change is applied to and saved from,
  // so the overrides stay in memory (GUARDED_BY mu).
  std::shared_ptr<const envprofile::Store> envSavedStore;
  // profiles.json could not be read or parsed: saving over it would lose
  // the user's settings, so environment changes are refused (GUARDED_BY mu).
  bool envFileUnreadable = false;

  std::vector<Route> routes;  // the route table; fixed after NewServer
  std::string csrfToken;      // the per-start request token; never printed or logged
  std::once_flag shutdownOnce;

  // Submission progress by package id and the running submissions, under
  // their own readers-writer lock (submit_state.h).
  SubmitState submits;
  // The single render, its cancel handle and its last progress record,
  // under their own lock (render_state.h).
  RenderState render;

  // The evidence profile chosen per environment during this run, in front
  // of the saved choice (GUARDED_BY stewardMu).
  std::mutex stewardMu;
  std::map<std::string, std::string> stewardChoice;

  // Answers one request: the guard, a path holding a NUL (400), then the
  // route table and the route's body limit (413).
  void Handler(Request req, Response& resp);

  // The same checks over a request head whose body has not been read:
  // the guard, the path, the route and the declared body length against
  // the route's limit (declaredBodyBytes: the Content-Length, nullopt when
  // the length is not known in advance). Returns the route's body limit
  // when the body may be read and the request go on to Handler; nullopt
  // when resp holds the answer (nothing of the body is needed for it).
  std::optional<size_t> AdmitHead(const Request& head, std::optional<uint64_t> declaredBodyBytes, Response& resp);

 private:
  // Guard, path and route: the matched route, or null with resp answered.
  const Route* routeFor(const Request& req, Response& resp, std::map<std::string, std::string>& params);
};

// The answer to a body over its route's limit.
void writeBodyTooLarge(Response& resp, size_t limit);

// Applies the defaults, loads the environment store and applies the
// command-line overrides to it in memory, makes the request token and
// registers the routes, and removes the staging folders of packages that
// an earlier run was killed building (packager/staging.h) from the output
// folder. Fails only when no token can be made.
base::Result<std::unique_ptr<Server>> NewServer(Config cfg);

// 16 bytes of the random source as 32 lower-case hex digits.
base::Result<std::string> randomCSRFToken(const RandomBytesFunc& random);

// The route table: every route of the Studio with its handler.
std::vector<Route> studioRoutes();

// The replay size limit in force (MaxReplayBytes, else 30 MiB).
int64_t replayLimit(const Config& cfg);

}  // namespace stewdesk::localui
