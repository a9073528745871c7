/*
 * Turns an environment name into a profile, and a profile into a client that is signed in and
 * checked against its service. setupClientFromEnv builds on resolveEnvProfile, then settles
 * address and token, and returns a client only after the service has confirmed the environment.
 */
#include "cmd/stewdesk/env_resolve.h"

#include "cmd/stewdesk/credentials.h"
#include "internal/base/quote.h"
#include "internal/base/text.h"
#include "internal/envprofile/env_names.h"
#include "internal/envprofile/store_file.h"
#include "internal/envprofile/worker_url.h"
#include "internal/serviceclient/credentials.h"

namespace stewdesk::cmd {

std::string envFlagUsage() { return "environment profile (" + envprofile::JoinEnvs("|") + ")"; }

base::Result<ResolvedEnv> resolveEnvProfile(std::string_view env, const envprofile::EnvVars& vars) {
  auto loaded = envprofile::LoadStore("", vars);
  // A broken profiles.json never stops a command: the built-in profiles apply.
  envprofile::Store store = loaded.err ? envprofile::DefaultStore(vars) : std::move(loaded.store);
  std::string name = base::TrimSpace(env);
  if (name.empty()) name = store.Active;
  if (!envprofile::IsValidEnv(name)) {
    return base::Fail("invalid --env " + base::Quote(name) + " (expected one of: " + envprofile::JoinEnvs(", ") + ")");
  }
  // Must come before the return, which moves store away.
  envprofile::Profile p = envprofile::EffectiveProfile(&store, name, vars);
  return ResolvedEnv{std::move(store), std::move(p)};
}

// A flag of white space only counts as not given; the fallback is returned untrimmed.
std::string flagOr(std::string_view flag, const std::string& fallback) {
  std::string value = base::TrimSpace(flag);
  return value.empty() ? fallback : value;
}

base::Result<SignedInClient> setupClientFromEnv(std::string_view env, std::string_view workerURLOverride,
                                                const envprofile::EnvVars& vars,
                                                std::shared_ptr<serviceclient::Transport> transport) {
  auto resolved = resolveEnvProfile(env, vars);
  if (!resolved) return std::unexpected(resolved.error());
  const envprofile::Profile& profile = resolved->profile;
  const std::string& name = profile.Name;

  // The token flag is passed empty, so a token can come only from the environment variables or the
  // saved session.
  auto c = serviceclient::ResolveCredentials(commandSources(profile, workerURLOverride, "", profile.SessionPath, vars));
  if (c.Why == serviceclient::NoToken::kNoAddress) {
    return base::Fail("worker URL not configured for " + name + "; run `stewdesk env set " + name +
                      " --worker-url ...`");
  }
  // Checked ahead of the sign-in state, so a bad address is reported as such even to a user with
  // no session. The validated origin then replaces c.Address, which the refusal below quotes.
  auto origin = envprofile::ValidateWorkerURL(c.Address);
  if (!origin) return std::unexpected(origin.error());
  c.Address = *origin;
  // A session of another origin is refused with the ways to use it.
  if (c.Why == serviceclient::NoToken::kSessionElsewhere) return std::unexpected(sessionElsewhereError(c, name));
  if (c.Token.empty()) {
    return base::Fail("not signed in to " + name + "; run `stewdesk login --env " + name +
                      " --worker-url ... --code ...` first");
  }

  serviceclient::Client client = serviceclient::NewClientWithTransport(*origin, c.Token, std::move(transport));
  client.KorvaneEnv = name;
  // Stops a profile from being used against the wrong service: with "beta" chosen and a worker
  // that runs "members", the caller gets the mismatch error and no client.
  if (auto st = client.VerifyServerEnv(base::CancelToken(), name); !st) return std::unexpected(st.error());
  return SignedInClient{std::move(client), profile};
}

}  // namespace stewdesk::cmd
