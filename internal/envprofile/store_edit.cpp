/*
 * Applies an edit in two stages: the two inputs that can be refused, the active name and the
 * address, are checked before the first write to the store.
 */
#include "internal/envprofile/store_edit.h"

#include "internal/base/quote.h"
#include "internal/base/text.h"
#include "internal/envprofile/env_names.h"
#include "internal/envprofile/worker_url.h"

namespace stewdesk::envprofile {

base::Status ApplyProfileChange(Store& store, const std::string& env, const ProfileChange& c, const EnvVars& vars) {
  if (c.Active && !IsValidEnv(*c.Active)) return base::Fail("unknown environment " + base::Quote(*c.Active));
  std::optional<std::string> url;
  if (c.WorkerURL) {
    auto v = ValidateWorkerURL(*c.WorkerURL);
    if (!v) return std::unexpected(v.error());
    url = *v;
  }
  if (c.Active) store.Active = NormalizeEnv(*c.Active);
  // Edits a copy, built from the defaults when the store has no entry for env; the assignment at
  // the end puts it back or adds it.
  Profile p = StoredProfile(store, env, vars);
  p.Name = env;
  if (url) (c.Target == AddressTarget::kOwn ? p.WorkerURL : store.WorkerURL) = *url;
  if (c.SetupsDir) p.SetupsDir = base::TrimSpace(*c.SetupsDir);
  if (c.TelemetryDir) p.TelemetryDir = base::TrimSpace(*c.TelemetryDir);
  if (c.ReplayDir) p.ReplayDir = base::TrimSpace(*c.ReplayDir);
  store.Profiles[env] = std::move(p);
  return {};
}

}  // namespace stewdesk::envprofile
