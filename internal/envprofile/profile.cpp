/*
 * Works out what an environment uses when settings may come from its stored profile, the store's
 * shared values, the environment variables or the built-in defaults. DefaultProfile and
 * DefaultStore make complete defaults; the Effective functions then pick a value by precedence,
 * treating a blank one as not given. Lookups by environment name go through NormalizeEnv first,
 * because the map is keyed by canonical names.
 */
#include "internal/envprofile/profile.h"

#include "internal/base/text.h"
#include "internal/envprofile/profile_record.h"

#include <filesystem>

#include "internal/base/u8path.h"
#include "internal/envprofile/env_names.h"
#include "internal/envprofile/paths.h"

namespace stewdesk::envprofile {
namespace {

bool blank(const std::string& s) { return base::TrimSpace(s).empty(); }

// The session file an environment uses when nothing else names one; it
// depends on the canonical name alone.
std::string defaultSessionPathOf(const std::string& name) {
  return name == kDefaultEnv ? DefaultSessionPath() : EnvSessionPath(name);
}

}  // namespace

std::string DefaultWorkerURL(const EnvVars& vars) {
  if (!vars.WorkerURL.empty()) return vars.WorkerURL;
  return base::TrimSpaceAndSlashes(kBuiltinWorkerURL);
}

Profile DefaultProfile(std::string_view env, const EnvVars& vars) {
  std::string name = NormalizeEnv(env);
  std::filesystem::path docs = base::PathFromUTF8(DocumentsDir());
  Profile p;
  p.Name = name;
  std::filesystem::path root = docs / base::PathFromUTF8(name == kDefaultEnv ? std::string("Korvane") : "Korvane-" + name);
  // The variable's value goes into the profile itself, which is how it outranks the shared address
  // in EffectiveWorkerURL. The default environment gets none and follows the shared one.
  if (name != kDefaultEnv) p.WorkerURL = vars.EnvWorkerURL(name);
  p.SetupsDir = base::PathToUTF8(root / "setups");
  p.TelemetryDir = base::PathToUTF8(root / "telemetry");
  p.ReplayDir = base::PathToUTF8(root / "replay");
  p.SessionPath = defaultSessionPathOf(name);
  return p;
}

Store DefaultStore(const EnvVars& vars) {
  Store s;
  s.Active = std::string(kDefaultEnv);
  s.WorkerURL = DefaultWorkerURL(vars);
  s.SessionPath = DefaultSessionPath();
  for (auto e : KnownEnvs) s.Profiles[std::string(e)] = DefaultProfile(e, vars);
  return s;
}

std::string EffectiveWorkerURL(const Store* store, std::string_view env, const EnvVars& vars) {
  if (!store) return DefaultWorkerURL(vars);
  std::string name = NormalizeEnv(env);
  if (auto it = store->Profiles.find(name); it != store->Profiles.end() && !blank(it->second.WorkerURL)) {
    return base::TrimSpaceAndSlashes(it->second.WorkerURL);
  }
  if (!blank(store->WorkerURL)) return base::TrimSpaceAndSlashes(store->WorkerURL);
  return DefaultWorkerURL(vars);
}

std::string EffectiveSessionPath(const Store* store, std::string_view env) {
  if (!store) return DefaultSessionPath();
  std::string name = NormalizeEnv(env);
  const std::string def = defaultSessionPathOf(name);
  auto it = store->Profiles.find(name);
  const Profile* p = it == store->Profiles.end() ? nullptr : &it->second;
  // An environment with its own address does not fall back to the store's SessionPath: without a
  // path of its own it gets def.
  if (p && !blank(p->WorkerURL)) return blank(p->SessionPath) ? def : p->SessionPath;
  // DefaultProfile fills SessionPath with def, so a path equal to def does not count as a choice.
  // Counting it would give each environment on the shared address a separate session file.
  if (p && !blank(p->SessionPath) && p->SessionPath != def) return p->SessionPath;
  if (!blank(store->SessionPath)) return store->SessionPath;
  return DefaultSessionPath();
}

Profile StoredProfile(const Store& s, std::string_view env, const EnvVars& vars) {
  std::string name = NormalizeEnv(env);
  if (auto it = s.Profiles.find(name); it != s.Profiles.end()) return it->second;
  return DefaultProfile(name, vars);
}

Profile EffectiveProfile(const Store* store, std::string_view env, const EnvVars& vars) {
  std::string name = NormalizeEnv(env);
  Profile p = store ? StoredProfile(*store, name, vars) : DefaultProfile(name, vars);
  p.Name = name;
  p.WorkerURL = EffectiveWorkerURL(store, name, vars);
  // Reads the store, not p: p.WorkerURL is already filled in, which would make the environment
  // look as if it had its own address.
  p.SessionPath = EffectiveSessionPath(store, name);
  return p;
}

base::Json ProfileJson(const Profile& p) { return base::WriteRecord(kProfileRecord, p); }

}  // namespace stewdesk::envprofile
