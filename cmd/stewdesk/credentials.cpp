#include "cmd/stewdesk/credentials.h"

#include "cmd/stewdesk/env_resolve.h"
#include "internal/base/os.h"
#include "internal/base/quote.h"
#include "internal/base/url.h"

namespace stewdesk::cmd {

base::Result<std::string> ChooseToken(const CredentialSources& sources, std::string_view origin,
                                      OtherOriginSession otherOrigin) {
  std::string token = base::TrimSpace(sources.flagToken);
  if (!token.empty()) return token;
  std::string envToken = base::TrimSpace(sources.envToken.value_or(""));
  std::string envURL = base::TrimSpace(sources.envURL.value_or(""));
  if (!envToken.empty() && !envURL.empty() && sameURLOrigin(envURL, origin)) return envToken;
  const auto& session = sources.session;
  if (!session || session->Token.empty()) return std::string();
  if (sameURLOrigin(session->WorkerURL, origin)) return session->Token;
  if (otherOrigin == OtherOriginSession::kRefuse) {
    return base::Fail("worker-url " + base::Quote(origin) + " does not match saved session server " +
                      base::Quote(session->WorkerURL) + "; run `stewdesk logout` first");
  }
  return std::string();
}

CredentialSources ReadCredentialSources(std::string_view flagToken, const std::string& sessionPath) {
  CredentialSources s;
  s.flagToken = std::string(flagToken);
  s.envURL = base::GetEnv("STEWDESK_WORKER_URL");
  s.envToken = base::GetEnv("STEWDESK_TOKEN");
  if (auto loaded = serviceclient::LoadSession(sessionPath); loaded) s.session = std::move(*loaded);
  return s;
}

}  // namespace stewdesk::cmd
