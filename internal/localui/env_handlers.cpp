// GET /api/env and POST /api/env: the environment view and environment
// changes (active environment, service address, folders).
#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <optional>

#include "internal/base/json_record.h"
#include "internal/base/text.h"
#include "internal/envprofile/env_names.h"
#include "internal/envprofile/store_edit.h"
#include "internal/envprofile/store_file.h"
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

// One entry of the environment view's "profiles".
struct ProfileView {
  std::string Name;
  std::string WorkerURL;  // the effective address
  bool DedicatedURL = false;
  std::string SetupsDir, TelemetryDir, ReplayDir;
  bool Authenticated = false;
};
constexpr auto kProfileView = base::Record<ProfileView>(
    "profileView", base::Field<&ProfileView::Name>("name"), base::Field<&ProfileView::WorkerURL>("worker_url"),
    base::Field<&ProfileView::DedicatedURL>("dedicated_url"), base::Field<&ProfileView::SetupsDir>("setups_dir"),
    base::Field<&ProfileView::TelemetryDir>("telemetry_dir"), base::Field<&ProfileView::ReplayDir>("replay_dir"),
    base::Field<&ProfileView::Authenticated>("authenticated"));

base::Json profileView(const envprofile::Store* store, std::string_view name, const envprofile::EnvVars& vars) {
  envprofile::Profile p = store ? envprofile::StoredProfile(*store, name, vars) : envprofile::DefaultProfile(name, vars);
  ProfileView v;
  v.Name = std::string(name);
  v.WorkerURL = envprofile::EffectiveWorkerURL(store, name, vars);
  v.DedicatedURL = !base::TrimSpace(p.WorkerURL).empty();
  v.SetupsDir = p.SetupsDir;
  v.TelemetryDir = p.TelemetryDir;
  v.ReplayDir = p.ReplayDir;
  v.Authenticated = hasSavedToken(envprofile::EffectiveSessionPath(store, name));
  return base::WriteRecord(kProfileView, v);
}

// REQUIRES: the read lock of s.mu held.
base::Json envView(const Server& s) {
  const envprofile::Store* store = s.envStore.get();
  std::string active = store && envprofile::IsValidEnv(store->Active) ? envprofile::NormalizeEnv(store->Active)
                                                                      : std::string(envprofile::kDefaultEnv);
  std::vector<std::string> names(envprofile::KnownEnvs.begin(), envprofile::KnownEnvs.end());
  std::sort(names.begin(), names.end());  // keys of a map are written in ascending order
  base::Json profiles = base::Json::MakeObject();
  for (const auto& name : names) profiles.Add(name, profileView(store, name, s.cfg.Env));

  base::Json j = base::Json::MakeObject();
  j.Add("active", base::Json::Str(active));
  j.Add("shared_worker_url",
        base::Json::Str(envprofile::EffectiveWorkerURL(store, envprofile::kDefaultEnv, s.cfg.Env)));
  j.Add("profile", profileView(store, active, s.cfg.Env));
  j.Add("profiles", std::move(profiles));
  if (!s.envLoadErr.empty()) j.Add("warning", base::Json::Str(s.envLoadErr));
  return j;
}

// The body of POST /api/env: an absent (or null) key leaves its setting
// as it is, an empty text is a value.
struct EnvChange {
  std::string active, env;
  std::optional<std::string> workerURL;
  bool perEnvOverride = false;
  std::optional<std::string> setupsDir, telemetryDir, replayDir;
};
constexpr auto kEnvChange = base::Record<EnvChange>(
    "envRequest", base::Field<&EnvChange::active>("active"), base::Field<&EnvChange::env>("env"),
    base::Field<&EnvChange::workerURL>("worker_url"), base::Field<&EnvChange::perEnvOverride>("per_env_override"),
    base::Field<&EnvChange::setupsDir>("setups_dir"), base::Field<&EnvChange::telemetryDir>("telemetry_dir"),
    base::Field<&EnvChange::replayDir>("replay_dir"));

}  // namespace

void handleGetEnv(Server& s, const Request&, Response& resp) {
  std::shared_lock lock(s.mu);
  writeJSON(resp, 200, envView(s));
}

void handleSetEnv(Server& s, const Request& req, Response& resp) {
  auto body = decodeJSONBody(req);
  EnvChange change;
  if (!body || !base::ReadRecord(kEnvChange, *body, change)) {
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
    running = s.envStore ? *s.envStore : envprofile::DefaultStore(s.cfg.Env);
    saved = s.envSavedStore ? *s.envSavedStore : envprofile::DefaultStore(s.cfg.Env);
    fileUnreadable = s.envFileUnreadable;
    loadErr = s.envLoadErr;
  }

  envprofile::ProfileChange edit;
  if (!name.empty()) {
    if (!envprofile::IsValidEnv(name)) {
      writeErr(resp, 400, "env must be one of: " + envprofile::JoinEnvs(", "));
      return;
    }
    edit.Active = name;
  }
  // The change is for the environment the Studio shows, which "--env" may
  // have chosen without it being the saved store's active one.
  std::string active = envprofile::NormalizeEnv(edit.Active ? *edit.Active : running.Active);
  bool hasOwn = !base::TrimSpace(envprofile::StoredProfile(running, active, s.cfg.Env).WorkerURL).empty();
  edit.WorkerURL = change.workerURL;
  edit.Target = change.perEnvOverride || hasOwn ? envprofile::AddressTarget::kOwn : envprofile::AddressTarget::kShared;
  edit.SetupsDir = change.setupsDir;
  edit.TelemetryDir = change.telemetryDir;
  edit.ReplayDir = change.replayDir;
  for (envprofile::Store* store : {&running, &saved}) {
    if (auto st = envprofile::ApplyProfileChange(*store, active, edit, s.cfg.Env); !st) {
      writeErr(resp, 400, st.error().message);
      return;
    }
  }

  // A profiles.json that cannot be read or parsed stays as it is (writing
  // now would replace the user's file with the defaults): the change holds
  // for this run only, and the answer says so.
  std::string saveWarning;
  if (!base::TrimSpace(s.cfg.ProfilesPath).empty()) {
    if (fileUnreadable) {
      saveWarning = "profiles.json could not be loaded (" + loadErr +
                    "); this change applies until the Studio stops and is not saved \u2014 fix or remove the file "
                    "to keep changes";
    } else if (auto st = envprofile::SaveStore(s.cfg.ProfilesPath, &saved, s.cfg.Env); !st) {
      writeErr(resp, 500, st.error().message);
      return;
    }
  }
  {
    std::unique_lock lock(s.mu);
    s.envStore = std::make_shared<const envprofile::Store>(std::move(running));
    s.envSavedStore = std::make_shared<const envprofile::Store>(std::move(saved));
    if (!fileUnreadable) s.envLoadErr.clear();
  }
  std::shared_lock lock(s.mu);
  base::Json view = envView(s);
  if (!saveWarning.empty()) view.Add("save_warning", base::Json::Str(saveWarning));
  writeJSON(resp, 200, view);
}

}  // namespace stewdesk::localui
