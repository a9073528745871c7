// Which service address a request goes to and which bearer token it
// carries: one pure function for the command line and the Studio. The
// callers gather the sources (the profile's effective address, their
// command-line overrides, the environment variables read once at start,
// the saved session) and map the result to their own form (an exit
// message, an HTTP answer).
//
// A token only ever goes to the origin it belongs to: --token to the
// address it was given for (any, on the command line), STEWDESK_TOKEN to
// the origin STEWDESK_WORKER_URL names, a saved session's token to the
// origin that issued it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/envprofile/env_vars.h"
#include "internal/serviceclient/session.h"

namespace stewdesk::serviceclient {

// "scheme://host[:port]" lower-cased (path, query and a trailing "/" do not
// matter); "invalid worker URL" without a scheme or host.
base::Result<std::string> TokenOrigin(std::string_view address);

// Both addresses have an origin and the origins are equal. The origin is
// taken as written: an explicit default port differs from an omitted one,
// so a token saved for "https://x" never goes to "https://x:443" (the
// redirect check of client.h, SameOrigin, makes default ports explicit).
bool SameTokenOrigin(std::string_view a, std::string_view b);

// Which token wins when more than one belongs to the address.
enum class TokenOrder {
  kOverrideFirst,  // the command line: --token, STEWDESK_TOKEN, the saved session
  kSessionFirst,   // the Studio: the saved session, serve's --token, STEWDESK_TOKEN
};

struct CredentialSources {
  std::string ProfileURL;     // the profile's effective address
  std::string OverrideURL;    // --worker-url; blank = none
  std::string OverrideToken;  // --token; blank = none. When given, STEWDESK_TOKEN is not used
  std::string OverrideTokenURL;  // the address OverrideToken is bound to; blank = any
  envprofile::EnvVars Env;
  std::optional<Session> SavedSession;
  TokenOrder Order = TokenOrder::kOverrideFirst;
};

// Why Credentials holds no token.
enum class NoToken {
  kNone,              // it holds one
  kNoAddress,         // no address is known at all
  kNotSignedIn,       // no token belongs to the address
  kSessionElsewhere,  // the saved session's token belongs to another origin
};

struct Credentials {
  // The first non-blank of the override, the profile's address and the
  // saved session's address; trimmed, trailing "/" removed.
  std::string Address;
  std::string Token;  // never shown or logged
  NoToken Why = NoToken::kNone;
  // The address the saved session was issued for when it holds a token,
  // else ""; and whether that token is the one for Address.
  std::string SessionURL;
  bool SessionMatches = false;
};

Credentials ResolveCredentials(const CredentialSources& in);

}  // namespace stewdesk::serviceclient
