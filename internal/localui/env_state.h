// The two steps every Studio handler uses to find its environment and its
// service credentials.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/envprofile/profile.h"
#include "internal/serviceclient/client.h"
#include "internal/serviceclient/session.h"

namespace stewdesk::localui {

struct Server;

// The active environment's profile with its effective service address and
// session file (read under the read lock of mu).
envprofile::Profile activeProfile(const Server& s);

struct ResolvedAuth {
  std::string address;  // empty: no service known
  std::string token;    // empty: no sign-in applies; never shown or logged
  std::optional<serviceclient::Session> session;  // the active session file's content
  // The address the saved session was issued for ("" without a session
  // token), and whether that session's token is the one for address.
  std::string sessionURL;
  bool sessionMatches = false;
};

// Which service address and token a request uses, given the address the
// page asked for (may be empty): the active environment's effective
// address, and the token that belongs to it (serviceclient's
// ResolveCredentials, the saved session first). A session issued by
// another origin is not used. Asking for another origin while a token is
// at hand fails with "worker_url does not match active verified session;
// sign out before switching servers"; without a token the asked address
// is used as it is.
base::Result<ResolvedAuth> resolveAuth(const Server& s, std::string_view requested);

// A service client for a request: the address and token resolveAuth gave,
// the active environment sent as "X-KV-Env", the configured transport.
serviceclient::Client serviceClient(const Server& s, const std::string& address, const std::string& token,
                               const std::string& env);

}  // namespace stewdesk::localui
