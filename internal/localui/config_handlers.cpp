// GET /api/config (the start-up facts the page reads first) and
// POST /api/shutdown.
#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>
#include <thread>

#include "internal/capture/tools.h"
#include "internal/envprofile/env_names.h"
#include "internal/localui/env_state.h"
#include "internal/localui/handlers.h"
#include "internal/localui/replies.h"
#include "internal/localui/server.h"
#include "internal/protest/violation.h"
#include "internal/uploader/package_files.h"
#include "internal/version/version.h"

namespace stewdesk::localui {

namespace {

// Lets the answer reach the browser before the server stops.
constexpr auto kShutdownDelay = std::chrono::milliseconds(150);

// Builds a client just for this question. A missing factory, or one that returns null, means not
// connected; otherwise both Startup and a first Inspect have to succeed.
bool simConnected(const Server& s) {
  std::unique_ptr<kvsdk::Client> sim = s.cfg.NewKVSDK ? s.cfg.NewKVSDK() : nullptr;
  if (!sim) return false;
  bool connected = false;
  if (sim->Startup()) connected = sim->Inspect().has_value();
  // Called whether or not Startup succeeded.
  sim->Shutdown();
  return connected;
}

// The environments in the order the page's selector offers them.
constexpr std::array<std::string_view, 6> kSelectorOrder = {"members", "staging", "alpha", "beta", "gamma", "secure"};
// The order may differ from KnownEnvs but the names may not: renaming an environment in just one
// of the two lists stops the build.
static_assert(std::is_permutation(kSelectorOrder.begin(), kSelectorOrder.end(), envprofile::KnownEnvs.begin()));

}  // namespace

// Gathers everything anew on each request, so a simulator or ffmpeg that turns up later shows
// after a reload.
void handleConfig(Server& s, const Request&, Response& resp) {
  bool sim = simConnected(s);
  bool ffmpeg = capture::ResolveFFmpeg(s.cfg.FFmpegBin).has_value();
  envprofile::Profile p = activeProfile(s);
  // An empty request means the environment's own address. If it cannot be resolved, the page still
  // gets its facts, with a blank worker_url and authenticated false.
  auto auth = resolveAuth(s, "");

  base::Json violations = base::Json::MakeArray();
  for (const auto& v : protest::kViolationTypes) violations.Push(base::Json::Str(v.value));
  // Fields are written in the order they are added.
  base::Json j = base::Json::MakeObject();
  j.Add("version", base::Json::Str(version::kVersion));
  j.Add("korvane_env", base::Json::Str(p.Name));
  j.Add("replay_dir", base::Json::Str(p.ReplayDir));
  j.Add("setups_dir", base::Json::Str(p.SetupsDir));
  j.Add("telemetry_dir", base::Json::Str(p.TelemetryDir));
  j.Add("out_dir", base::Json::Str(s.cfg.OutDir));
  j.Add("captures_dir", base::Json::Str(s.cfg.CapturesDir));
  j.Add("worker_url", base::Json::Str(auth ? auth->address : ""));
  // Resolving can succeed without a token, so the token is checked too.
  j.Add("authenticated", base::Json::Bool(auth && !auth->token.empty()));
  j.Add("sim_connected", base::Json::Bool(sim));
  j.Add("ffmpeg_available", base::Json::Bool(ffmpeg));
  j.Add("violations", std::move(violations));
  // Facts the page must not keep its own copies of.
  base::Json envs = base::Json::MakeArray();
  for (std::string_view e : kSelectorOrder) envs.Push(base::Json::Str(std::string(e)));
  j.Add("environments", std::move(envs));
  j.Add("max_replay_bytes", base::Json::Int(replayLimit(s.cfg)));
  j.Add("single_file_limit_bytes", base::Json::Int(uploader::kSingleFileLimitBytes));
  writeJSON(resp, 200, j);
}

// Answers first and stops afterwards, on a separate thread. Without an OnShutdown action the
// answer says shutting_down false and nothing else happens.
void handleShutdown(Server& s, const Request&, Response& resp) {
  bool willQuit = static_cast<bool>(s.cfg.OnShutdown);
  base::Json j = base::Json::MakeObject();
  j.Add("ok", base::Json::Bool(true));
  j.Add("shutting_down", base::Json::Bool(willQuit));
  writeJSON(resp, 200, j);
  if (!willQuit) return;
  // Repeated requests get the same answer, but the action is started once.
  std::call_once(s.shutdownOnce, [&s] {
    // A copy, so that the detached thread does not touch the server, which may be gone by the time
    // it wakes.
    std::function<void()> action = s.cfg.OnShutdown;
    std::thread([action] {
      std::this_thread::sleep_for(kShutdownDelay);
      action();
    }).detach();
  });
}

}  // namespace stewdesk::localui
