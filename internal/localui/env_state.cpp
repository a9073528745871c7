/*
 * Works out which service address and token a request may use and builds the client for it.
 * resolveAuth starts from activeProfile, reads that profile's session file, lets
 * ResolveCredentials pick the base credentials and then weighs the requested address against them.
 * activeProfile takes s.mu itself, so callers of either must not already hold it.
 */
#include "internal/localui/env_state.h"

#include <mutex>

#include "internal/base/text.h"
#include "internal/envprofile/env_names.h"
#include "internal/localui/server.h"
#include "internal/serviceclient/base_url.h"
#include "internal/serviceclient/credentials.h"

namespace stewdesk::localui {

serviceclient::Client serviceClient(const Server& s, const std::string& address, const std::string& token,
                               const std::string& env) {
  serviceclient::Client c = serviceclient::NewClientWithTransport(address, token, s.cfg.HTTP);
  c.KorvaneEnv = env;
  return c;
}

envprofile::Profile activeProfile(const Server& s) {
  // The raw store pointer is good only under this lock, because a POST to /api/env replaces
  // s.envStore. The profile is returned by value and outlives it.
  std::shared_lock lock(s.mu);
  const envprofile::Store* store = s.envStore.get();
  return envprofile::EffectiveProfile(store, store ? store->Active : envprofile::kDefaultEnv, s.cfg.Env);
}

base::Result<ResolvedAuth> resolveAuth(const Server& s, std::string_view requested) {
  envprofile::Profile p = activeProfile(s);
  ResolvedAuth out;
  // A session file that fails to load is treated like no session, not as an error.
  if (auto loaded = serviceclient::LoadSession(p.SessionPath); loaded && *loaded) out.session = std::move(**loaded);

  serviceclient::CredentialSources sources;
  sources.ProfileURL = p.WorkerURL;
  // serve's --token is bound to its --worker-url (or the profile's address).
  if (!base::TrimSpace(s.cfg.Token).empty() && !base::TrimSpace(s.cfg.WorkerURL).empty()) {
    sources.OverrideToken = s.cfg.Token;
    sources.OverrideTokenURL = s.cfg.WorkerURL;
  }
  sources.Env = s.cfg.Env;
  sources.SavedSession = out.session;
  sources.Order = serviceclient::TokenOrder::kSessionFirst;
  serviceclient::Credentials base = serviceclient::ResolveCredentials(sources);
  out.sessionURL = base.SessionURL;

  std::string req = base::TrimSpaceAndSlashes(requested);
  if (!req.empty()) {
    if (auto st = serviceclient::ValidateUpdateBaseURL(req); !st) return std::unexpected(st.error());
    if (!base.Address.empty() && !serviceclient::SameTokenOrigin(req, base.Address)) {
      if (!base.Token.empty()) {
        return base::Fail("worker_url does not match active verified session; sign out before switching servers");
      }
      // Reached only without a base token. out.token stays empty here, even if the saved session
      // turns out to belong to the requested origin.
      out.address = req;
      out.sessionMatches = serviceclient::SameTokenOrigin(out.sessionURL, req);
      return out;
    }
    out.address = req;
  } else {
    out.address = base.Address;
  }
  // The token is attached last, and only if the final address shares the origin it was resolved
  // for.
  if (!out.address.empty() && serviceclient::SameTokenOrigin(out.address, base.Address)) out.token = base.Token;
  out.sessionMatches = serviceclient::SameTokenOrigin(out.sessionURL, out.address);
  return out;
}

}  // namespace stewdesk::localui
