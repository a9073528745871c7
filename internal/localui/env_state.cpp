#include "internal/localui/env_state.h"

#include <mutex>

#include "internal/base/os.h"
#include "internal/base/url.h"
#include "internal/envprofile/env_names.h"
#include "internal/localui/server.h"
#include "internal/updater/base_url.h"

namespace stewdesk::localui {

namespace {

std::string envVar(const char* name) { return base::TrimSpace(base::GetEnv(name).value_or("")); }

// Both have an origin and the origins are equal.
bool sameOrigin(std::string_view a, std::string_view b) {
  auto oa = urlOrigin(a);
  auto ob = urlOrigin(b);
  return oa && ob && *oa == *ob;
}

}  // namespace

base::Result<std::string> urlOrigin(std::string_view address) {
  auto u = base::ParseURL(base::TrimSpace(address));
  if (!u || u->scheme.empty() || u->host.empty()) return base::Fail("invalid worker URL");
  return base::ToLowerASCII(u->scheme) + "://" + base::ToLowerASCII(u->host);
}

serviceclient::Client serviceClient(const Server& s, const std::string& address, const std::string& token,
                               const std::string& env) {
  serviceclient::Client c = serviceclient::NewClientWithTransport(address, token, s.cfg.HTTP);
  c.KorvaneEnv = env;
  return c;
}

envprofile::Profile activeProfile(const Server& s) {
  std::shared_lock lock(s.mu);
  if (!s.envStore) {
    envprofile::Profile p = envprofile::DefaultProfile(envprofile::kDefaultEnv);
    p.WorkerURL = envprofile::EffectiveWorkerURL(nullptr, p.Name);
    p.SessionPath = envprofile::EffectiveSessionPath(nullptr, p.Name);
    return p;
  }
  const envprofile::Store& store = *s.envStore;
  std::string name = envprofile::NormalizeEnv(store.Active);
  envprofile::Profile p = envprofile::StoredProfile(store, name);
  p.Name = name;
  p.WorkerURL = envprofile::EffectiveWorkerURL(store, name);
  p.SessionPath = envprofile::EffectiveSessionPath(store, name);
  return p;
}

base::Result<ResolvedAuth> resolveAuth(const Server& s, std::string_view requested) {
  envprofile::Profile p = activeProfile(s);
  ResolvedAuth out;
  if (auto loaded = serviceclient::LoadSession(p.SessionPath); loaded && *loaded) out.session = std::move(**loaded);

  std::string base, token;
  const bool members = p.Name == envprofile::kDefaultEnv;
  if (out.session && !base::TrimSpace(out.session->Token).empty() &&
      !base::TrimSpace(out.session->WorkerURL).empty()) {
    base = base::TrimSpaceAndSlashes(out.session->WorkerURL);
    token = base::TrimSpace(out.session->Token);
  } else if (!base::TrimSpace(p.WorkerURL).empty()) {
    base = base::TrimSpaceAndSlashes(p.WorkerURL);
    std::string cfgToken = base::TrimSpace(s.cfg.Token);
    std::string cfgURL = base::TrimSpace(s.cfg.WorkerURL);
    if (!cfgToken.empty() && !cfgURL.empty()) {
      if (sameOrigin(base, cfgURL)) token = cfgToken;
    } else {
      std::string envToken = envVar("STEWDESK_TOKEN");
      std::string envURL = envVar("STEWDESK_WORKER_URL");
      if (!envToken.empty() && !envURL.empty() && sameOrigin(base, envURL)) token = envToken;
    }
  } else if (std::string envURL = envVar("STEWDESK_WORKER_URL"); !envURL.empty() && members) {
    base = base::TrimSpaceAndSlashes(envURL);
    token = envVar("STEWDESK_TOKEN");
  }

  std::string address;
  std::string req = base::TrimSpaceAndSlashes(requested);
  if (!req.empty()) {
    if (auto st = updater::ValidateUpdateBaseURL(req); !st) return std::unexpected(st.error());
    if (!base.empty() && !sameOrigin(req, base)) {
      if (token.empty()) {
        out.address = req;
        return out;
      }
      return base::Fail("worker_url does not match active verified session; sign out before switching servers");
    }
    address = req;
  } else {
    address = base;
    if (address.empty() && members) address = base::TrimSpaceAndSlashes(envprofile::kBuiltinWorkerURL);
  }
  out.address = address;
  if (!address.empty() && sameOrigin(address, base)) out.token = token;
  return out;
}

}  // namespace stewdesk::localui
