// Which bearer token goes with a request to the service. A token goes only
// to the origin it was issued for: the one from the environment only when
// STEWDESK_WORKER_URL names the same origin, the saved session's only when
// the session was issued by it. Pure: the caller reads the flag, the
// environment and the session file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/serviceclient/session.h"

namespace stewdesk::cmd {

struct CredentialSources {
  std::string flagToken;                          // --token as given; blank = none
  std::optional<std::string> envURL;              // STEWDESK_WORKER_URL
  std::optional<std::string> envToken;            // STEWDESK_TOKEN
  std::optional<serviceclient::Session> session;  // the saved session, if any
};

// What to do with a saved session issued by another origin.
enum class OtherOriginSession {
  kIgnore,  // go on without it (the token stays empty)
  kRefuse,  // fail: the user must sign out first
};

// The token for origin: the flag (trimmed) when not blank; else the
// environment's token when both variables are not blank and the address
// has the same origin; else the session's token when it was issued by the
// same origin. Empty when none applies. With kRefuse, a session with a
// token from another origin fails with "worker-url %q does not match saved
// session server %q; run `stewdesk logout` first".
base::Result<std::string> ChooseToken(const CredentialSources& sources, std::string_view origin,
                                      OtherOriginSession otherOrigin);

// The sources as this process sees them: the flag, both variables and
// the session file at sessionPath (a missing or unreadable file = none).
CredentialSources ReadCredentialSources(std::string_view flagToken, const std::string& sessionPath);

}  // namespace stewdesk::cmd
