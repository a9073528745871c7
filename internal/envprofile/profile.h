// Environment profiles: the built-in defaults and the precedence rules
// that give an environment's effective service address and session file.
//
// An environment's address is the first of: its own "worker_url" in
// profiles.json; STEWDESK_<ENV>_WORKER_URL (not for "members"); the shared
// "worker_url" in profiles.json; STEWDESK_WORKER_URL; the built-in
// address. An environment that uses the shared address also uses the
// shared session file unless it was given one of its own. The variables
// come in as EnvVars, read once when the program starts.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "internal/base/json.h"
#include "internal/envprofile/env_vars.h"

namespace stewdesk::envprofile {

struct Profile {
  std::string Name;          // "name", canonical lower case
  std::string WorkerURL;     // "worker_url"; empty = the shared address
  std::string SetupsDir;     // "setups_dir"
  std::string TelemetryDir;  // "telemetry_dir"
  std::string ReplayDir;     // "replay_dir"
  std::string SessionPath;   // "session_path"
};

// A Store made by DefaultStore or LoadStore holds exactly the six names.
struct Store {
  std::string Active;       // "active"
  std::string WorkerURL;    // "worker_url", omitted when empty
  std::string SessionPath;  // "session_path", omitted when empty
  std::map<std::string, Profile> Profiles;  // "profiles"
};

// The production service, used when nothing else names an address.
inline constexpr std::string_view kBuiltinWorkerURL = "https://protests.stewdesk.app";

// STEWDESK_WORKER_URL when set, else the built-in address. Not validated.
std::string DefaultWorkerURL(const EnvVars& vars);
Profile DefaultProfile(std::string_view env, const EnvVars& vars);
Store DefaultStore(const EnvVars& vars);

// A null store means the defaults.
std::string EffectiveWorkerURL(const Store* store, std::string_view env, const EnvVars& vars);
std::string EffectiveSessionPath(const Store* store, std::string_view env);
inline std::string EffectiveWorkerURL(const Store& s, std::string_view env, const EnvVars& vars) {
  return EffectiveWorkerURL(&s, env, vars);
}
inline std::string EffectiveSessionPath(const Store& s, std::string_view env) {
  return EffectiveSessionPath(&s, env);
}

// The store's profile for a canonical name, or its DefaultProfile.
Profile StoredProfile(const Store& s, std::string_view env, const EnvVars& vars);

// The profile of one environment of the store (null: the defaults) with
// WorkerURL and SessionPath replaced by the effective ones.
Profile EffectiveProfile(const Store* store, std::string_view env, const EnvVars& vars);

// All six keys in declaration order.
base::Json ProfileJson(const Profile& p);

}  // namespace stewdesk::envprofile
