/*
 * Collects the candidate addresses and tokens of one command into a single value for
 * ResolveCredentials, and words the refusal when the saved session belongs to another address. No
 * choice between candidates is made here.
 */
#include "cmd/stewdesk/credentials.h"

#include "internal/base/quote.h"

namespace stewdesk::cmd {

serviceclient::CredentialSources commandSources(const envprofile::Profile& profile, std::string_view workerURLFlag,
                                                std::string_view tokenFlag, const std::string& sessionPath,
                                                const envprofile::EnvVars& env) {
  serviceclient::CredentialSources s;
  s.ProfileURL = profile.WorkerURL;
  s.OverrideURL = std::string(workerURLFlag);
  s.OverrideToken = std::string(tokenFlag);
  s.Env = env;
  // A failed load is dropped and leaves SavedSession unset, so a damaged session file does not
  // stop a command that gets its token from a flag or the environment.
  if (auto loaded = serviceclient::LoadSession(sessionPath); loaded) s.SavedSession = std::move(*loaded);
  s.Order = serviceclient::TokenOrder::kOverrideFirst;
  return s;
}

base::Error sessionElsewhereError(const serviceclient::Credentials& c, std::string_view env) {
  const std::string name(env);
  // The hint repeats the session's own address, because that is where its token can be used.
  const std::string& saved = c.SessionURL;
  return base::Error{"not signed in to " + name + " at " + base::Quote(c.Address) + ": the saved session is for " +
                     base::Quote(saved) + "; pass --worker-url " + saved + ", or save it with `stewdesk env set " +
                     name + " --worker-url " + saved + "`"};
}

}  // namespace stewdesk::cmd
