#include "cmd/stewdesk/env_resolve.h"

#include "internal/base/os.h"
#include "internal/base/quote.h"
#include "internal/base/url.h"
#include "internal/envprofile/env_names.h"
#include "internal/envprofile/store_file.h"
#include "internal/envprofile/worker_url.h"
#include "internal/uploader/session.h"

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

namespace {

std::optional<uploader::Session> loadSessionOrNone(const std::string& path) {
  auto loaded = uploader::LoadSession(path);  // an unreadable file counts as none
  return loaded ? std::move(*loaded) : std::nullopt;
}

// The address a command uses: the override, else the profile's, else the
// saved session's.
std::string commandAddress(std::string_view override, const envprofile::Profile& profile,
                           const std::optional<uploader::Session>& session) {
  std::string address = flagOr(override, profile.WorkerURL);
  if (address.empty() && session) address = session->WorkerURL;
  return address;
}

}  // namespace

bool isSignedIn(const envprofile::Profile& effective) {
  auto session = loadSessionOrNone(effective.SessionPath);
  std::string address = commandAddress("", effective, session);
  return !address.empty() && !tokenForOrigin(address, session).empty();
}

std::string tokenForOrigin(std::string_view address, const std::optional<uploader::Session>& session) {
  std::string envToken = base::TrimSpace(base::GetEnv("STEWDESK_TOKEN").value_or(""));
  std::string envURL = base::TrimSpace(base::GetEnv("STEWDESK_WORKER_URL").value_or(""));
  if (!envToken.empty() && !envURL.empty() && sameURLOrigin(envURL, address)) return envToken;
  if (session && !session->Token.empty() && sameURLOrigin(session->WorkerURL, address)) return session->Token;
  return "";
}

base::Error sessionForAnotherOrigin(const std::string& env, std::string_view address, std::string_view sessionURL) {
  std::string saved(base::TrimSpace(sessionURL));
  return base::MakeError("not signed in to " + env + " at " + base::Quote(std::string(base::TrimSpace(address))) +
                         ": the saved session is for " + base::Quote(saved) + "; pass --worker-url " + saved +
                         ", or save it with `stewdesk env set " + env + " --worker-url " + saved + "`");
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
                                                std::shared_ptr<uploader::Transport> transport) {
  auto resolved = resolveEnvProfile(env);
  if (!resolved) return std::unexpected(resolved.error());
  const envprofile::Profile& profile = resolved->profile;
  const std::string& name = profile.Name;

  std::optional<uploader::Session> session = loadSessionOrNone(profile.SessionPath);
  std::string address = commandAddress(workerURLOverride, profile, session);
  if (address.empty()) {
    return base::Fail("worker URL not configured for " + name + "; run `stewdesk env set " + name +
                      " --worker-url ...`");
  }
  auto origin = envprofile::ValidateWorkerURL(address);
  if (!origin) return std::unexpected(origin.error());

  // A token goes only to the origin it belongs to.
  std::string token = tokenForOrigin(*origin, session);
  if (token.empty() && session && !session->Token.empty()) {
    return std::unexpected(sessionForAnotherOrigin(name, *origin, session->WorkerURL));
  }
  if (token.empty()) {
    return base::Fail("not signed in to " + name + "; run `stewdesk login --env " + name +
                      " --worker-url ... --code ...` first");
  }

  uploader::Client client = uploader::NewClientWithTransport(*origin, token, std::move(transport));
  client.KorvaneEnv = name;
  if (auto st = client.VerifyServerEnv(uploader::Context::Background(), name); !st) return std::unexpected(st.error());
  return SignedInClient{std::move(client), profile};
}

}  // namespace stewdesk::cmd
