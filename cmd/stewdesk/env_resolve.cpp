#include "cmd/stewdesk/env_resolve.h"

#include "cmd/stewdesk/credentials.h"
#include "internal/base/quote.h"
#include "internal/base/url.h"
#include "internal/envprofile/env_names.h"
#include "internal/envprofile/store_file.h"
#include "internal/envprofile/worker_url.h"
#include "internal/serviceclient/session.h"

namespace stewdesk::cmd {

std::string envFlagUsage() { return "environment profile (" + envprofile::JoinEnvs("|") + ")"; }

base::Result<ResolvedEnv> resolveEnvProfile(std::string_view env) {
  auto loaded = envprofile::LoadStore("");
  // A broken profiles.json never stops a command: the built-in profiles apply.
  envprofile::Store store = loaded.err ? envprofile::DefaultStore() : std::move(loaded.store);
  std::string name = base::TrimSpace(env);
  if (name.empty()) name = store.Active;
  if (!envprofile::IsValidEnv(name)) {
    return base::Fail("invalid --env " + base::Quote(name) + " (expected one of: " + envprofile::JoinEnvs(", ") + ")");
  }
  name = envprofile::NormalizeEnv(name);
  envprofile::Profile p = effectiveProfile(store, name);
  return ResolvedEnv{std::move(store), std::move(p)};
}

envprofile::Profile effectiveProfile(const envprofile::Store& store, const std::string& name) {
  envprofile::Profile p = envprofile::StoredProfile(store, name);
  p.WorkerURL = envprofile::EffectiveWorkerURL(store, name);
  p.SessionPath = envprofile::EffectiveSessionPath(store, name);
  return p;
}

std::string flagOr(std::string_view flag, const std::string& fallback) {
  std::string value = base::TrimSpace(flag);
  return value.empty() ? fallback : value;
}

bool sameURLOrigin(std::string_view a, std::string_view b) {
  auto ua = base::ParseURL(base::TrimSpace(a));
  auto ub = base::ParseURL(base::TrimSpace(b));
  if (!ua || !ub || ua->host.empty() || ub->host.empty()) return false;
  return base::EqualFoldASCII(ua->scheme, ub->scheme) && base::EqualFoldASCII(ua->host, ub->host);
}

base::Result<SignedInClient> setupClientFromEnv(std::string_view env, std::string_view workerURLOverride,
                                                std::shared_ptr<serviceclient::Transport> transport) {
  auto resolved = resolveEnvProfile(env);
  if (!resolved) return std::unexpected(resolved.error());
  const envprofile::Profile& profile = resolved->profile;
  const std::string& name = profile.Name;

  std::string address = flagOr(workerURLOverride, profile.WorkerURL);
  CredentialSources sources = ReadCredentialSources("", profile.SessionPath);
  if (address.empty() && sources.session) address = sources.session->WorkerURL;
  if (address.empty()) {
    return base::Fail("worker URL not configured for " + name + "; run `stewdesk env set " + name +
                      " --worker-url ...`");
  }
  auto origin = envprofile::ValidateWorkerURL(address);
  if (!origin) return std::unexpected(origin.error());

  // A session of another origin is refused with the ways to use it.
  auto token = ChooseToken(sources, *origin, OtherOriginSession::kRefuse, name);
  if (!token) return std::unexpected(token.error());
  if (token->empty()) {
    return base::Fail("not signed in to " + name + "; run `stewdesk login --env " + name +
                      " --worker-url ... --code ...` first");
  }

  serviceclient::Client client = serviceclient::NewClientWithTransport(*origin, *token, std::move(transport));
  client.KorvaneEnv = name;
  if (auto st = client.VerifyServerEnv(base::CancelToken(), name); !st) return std::unexpected(st.error());
  return SignedInClient{std::move(client), profile};
}

}  // namespace stewdesk::cmd
