// GET /api/env and POST /api/env: the environment view and environment
// changes (active environment, service address, folders).
#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <optional>

#include "internal/base/json_fields.h"
#include "internal/base/url.h"
#include "internal/envprofile/env_names.h"
#include "internal/envprofile/store_file.h"
#include "internal/envprofile/worker_url.h"
#include "internal/localui/handlers.h"
#include "internal/localui/replies.h"
#include "internal/localui/server.h"
#include "internal/serviceclient/session.h"

namespace stewdesk::localui {

namespace {

bool hasSavedToken(const std::string& sessionPath) {
  auto loaded = serviceclient::LoadSession(sessionPath);
  return loaded && *loaded && !(*loaded)->Token.empty();
}

base::Json profileView(const envprofile::Store* store, std::string_view name) {
  envprofile::Profile p = store ? envprofile::StoredProfile(*store, name) : envprofile::DefaultProfile(name);
  base::Json j = base::Json::MakeObject();
  j.Add("name", base::Json::Str(name));
  j.Add("worker_url", base::Json::Str(envprofile::EffectiveWorkerURL(store, name)));
  j.Add("dedicated_url", base::Json::Bool(!base::TrimSpace(p.WorkerURL).empty()));
  j.Add("setups_dir", base::Json::Str(p.SetupsDir));
  j.Add("telemetry_dir", base::Json::Str(p.TelemetryDir));
  j.Add("replay_dir", base::Json::Str(p.ReplayDir));
  j.Add("authenticated", base::Json::Bool(hasSavedToken(envprofile::EffectiveSessionPath(store, name))));
  return j;
}

// REQUIRES: the read lock of s.mu held.
base::Json envView(const Server& s) {
  const envprofile::Store* store = s.envStore.get();
  std::string active = store && envprofile::IsValidEnv(store->Active) ? envprofile::NormalizeEnv(store->Active)
                                                                      : std::string(envprofile::kDefaultEnv);
  std::vector<std::string> names(envprofile::KnownEnvs.begin(), envprofile::KnownEnvs.end());
  std::sort(names.begin(), names.end());  // keys of a map are written in ascending order
  base::Json profiles = base::Json::MakeObject();
  for (const auto& name : names) profiles.Add(name, profileView(store, name));

  base::Json j = base::Json::MakeObject();
  j.Add("active", base::Json::Str(active));
  j.Add("shared_worker_url", base::Json::Str(envprofile::EffectiveWorkerURL(store, envprofile::kDefaultEnv)));
  j.Add("profile", profileView(store, active));
  j.Add("profiles", std::move(profiles));
  if (!s.envLoadErr.empty()) j.Add("warning", base::Json::Str(s.envLoadErr));
  return j;
}

struct EnvChange {
  std::string active, env;
  std::optional<std::string> workerURL, setupsDir, telemetryDir, replayDir;
  bool perEnvOverride = false;
};

base::Status decodeEnvChange(const nlohmann::json& j, EnvChange& c) {
  base::FieldReader r(j, "envRequest");
  auto optional = [&r](const char* key, std::optional<std::string>& out) {
    if (!r.Has(key)) return;
    std::string v;
    r.Str(key, v);
    out = std::move(v);
  };
  r.Str("active", c.active).Str("env", c.env).Bool("per_env_override", c.perEnvOverride);
  optional("worker_url", c.workerURL);
  optional("setups_dir", c.setupsDir);
  optional("telemetry_dir", c.telemetryDir);
  optional("replay_dir", c.replayDir);
  return r.Done();
}

// Which address a change sets: the profile's own, or the shared one.
enum class AddressTarget { kOwn, kShared };

void applyChange(envprofile::Store& store, const EnvChange& c, const std::optional<std::string>& validURL,
                 AddressTarget target) {
  envprofile::Profile p = envprofile::StoredProfile(store, envprofile::NormalizeEnv(store.Active));
  if (validURL) (target == AddressTarget::kOwn ? p.WorkerURL : store.WorkerURL) = *validURL;
  if (c.setupsDir) p.SetupsDir = base::TrimSpace(*c.setupsDir);
  if (c.telemetryDir) p.TelemetryDir = base::TrimSpace(*c.telemetryDir);
  if (c.replayDir) p.ReplayDir = base::TrimSpace(*c.replayDir);
  store.Profiles[p.Name] = std::move(p);
}

}  // namespace

void handleGetEnv(Server& s, const Request&, Response& resp) {
  std::shared_lock lock(s.mu);
  writeJSON(resp, 200, envView(s));
}

void handleSetEnv(Server& s, const Request& req, Response& resp) {
  auto body = decodeJSONBody(req);
  EnvChange change;
  if (!body || !decodeEnvChange(*body, change)) {
    writeErr(resp, 400, "invalid JSON");
    return;
  }
  std::string name = base::TrimSpace(change.active);
  if (name.empty()) name = base::TrimSpace(change.env);

  std::lock_guard writeLock(s.envWriteMu);
  // The running store carries the command-line overrides; the saved one is
  // what profiles.json holds. A change goes into both and only the saved
  // one is written, so the overrides never reach the file.
  envprofile::Store running, saved;
  bool fileUnreadable;
  std::string loadErr;
  {
    std::shared_lock lock(s.mu);
    running = s.envStore ? *s.envStore : envprofile::DefaultStore();
    saved = s.envSavedStore ? *s.envSavedStore : envprofile::DefaultStore();
    fileUnreadable = s.envFileUnreadable;
    loadErr = s.envLoadErr;
  }

  if (!name.empty()) {
    if (!envprofile::IsValidEnv(name)) {
      writeErr(resp, 400, "env must be one of: " + envprofile::JoinEnvs(", "));
      return;
    }
    running.Active = saved.Active = envprofile::NormalizeEnv(name);
  }
  std::optional<std::string> validURL;
  if (change.workerURL) {
    auto v = envprofile::ValidateWorkerURL(*change.workerURL);
    if (!v) {
      writeErr(resp, 400, v.error().message);
      return;
    }
    validURL = *v;
  }
  std::string active = envprofile::NormalizeEnv(running.Active);
  bool hasOwn = !base::TrimSpace(envprofile::StoredProfile(running, active).WorkerURL).empty();
  AddressTarget target = change.perEnvOverride || hasOwn ? AddressTarget::kOwn : AddressTarget::kShared;
  applyChange(running, change, validURL, target);
  applyChange(saved, change, validURL, target);

  if (!base::TrimSpace(s.cfg.ProfilesPath).empty()) {
    if (fileUnreadable) {
      // Writing now would replace the user's file with the defaults.
      writeErr(resp, 409,
               "profiles.json could not be loaded (" + loadErr + "); fix or remove it before changing environments");
      return;
    }
    if (auto st = envprofile::SaveStore(s.cfg.ProfilesPath, &saved); !st) {
      writeErr(resp, 500, st.error().message);
      return;
    }
  }
  {
    std::unique_lock lock(s.mu);
    s.envStore = std::make_shared<const envprofile::Store>(std::move(running));
    s.envSavedStore = std::make_shared<const envprofile::Store>(std::move(saved));
    s.envLoadErr.clear();
    s.envFileUnreadable = false;
  }
  std::shared_lock lock(s.mu);
  writeJSON(resp, 200, envView(s));
}

}  // namespace stewdesk::localui
