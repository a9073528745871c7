/*
 * Chooses the service address and the token to send to it. The address is settled first, since a
 * token is taken just when it belongs there. Without a token, the result says why.
 */
#include "internal/serviceclient/credentials.h"

#include <array>

#include "internal/base/text.h"
#include "internal/base/url.h"

namespace stewdesk::serviceclient {
namespace {

struct Candidate {
  std::string token;
  std::string origin;       // the address it belongs to
  bool anyAddress = false;  // a --token given without an address of its own
};

// anyAddress lifts the origin check, but not the need for a token and an address.
bool belongsTo(const Candidate& c, std::string_view address) {
  if (c.token.empty() || address.empty()) return false;
  return c.anyAddress || SameTokenOrigin(c.origin, address);
}

}  // namespace

base::Result<std::string> TokenOrigin(std::string_view address) {
  auto u = base::ParseURL(base::TrimSpace(address));
  if (!u || u->scheme.empty() || u->host.empty()) return base::Fail("invalid worker URL");
  // No default port is filled in here, unlike in SameOrigin.
  return base::ToLowerASCII(u->scheme) + "://" + base::ToLowerASCII(u->host);
}

bool SameTokenOrigin(std::string_view a, std::string_view b) {
  auto oa = TokenOrigin(a);
  auto ob = TokenOrigin(b);
  return oa && ob && *oa == *ob;
}

Credentials ResolveCredentials(const CredentialSources& in) {
  Credentials out;
  const Session* session = in.SavedSession ? &*in.SavedSession : nullptr;
  // The first address that is not blank wins; the saved session's serves last.
  for (const std::string* a : {&in.OverrideURL, &in.ProfileURL}) {
    if (out.Address.empty()) out.Address = base::TrimSpaceAndSlashes(*a);
  }
  if (out.Address.empty() && session) out.Address = base::TrimSpaceAndSlashes(session->WorkerURL);

  Candidate fromSession{session ? base::TrimSpace(session->Token) : "", session ? session->WorkerURL : ""};
  Candidate fromOverride{base::TrimSpace(in.OverrideToken), base::TrimSpace(in.OverrideTokenURL),
                         base::TrimSpace(in.OverrideTokenURL).empty()};
  Candidate fromEnv;
  // The environment's token needs an address of its own and gives way to any override token.
  // Otherwise fromEnv stays empty and belongsTo rejects it.
  if (fromOverride.token.empty() && !in.Env.WorkerURL.empty()) fromEnv = {in.Env.Token, in.Env.WorkerURL};
  using Order = std::array<const Candidate*, 3>;
  const Order order = in.Order == TokenOrder::kOverrideFirst ? Order{&fromOverride, &fromEnv, &fromSession}
                                                             : Order{&fromSession, &fromOverride, &fromEnv};
  // A token of another origin is passed over and the next one tried.
  for (const Candidate* c : order) {
    if (belongsTo(*c, out.Address)) {
      out.Token = c->token;
      break;
    }
  }
  if (!fromSession.token.empty()) {
    out.SessionURL = base::TrimSpaceAndSlashes(fromSession.origin);
    out.SessionMatches = SameTokenOrigin(fromSession.origin, out.Address);
  }
  if (out.Address.empty()) {
    out.Why = NoToken::kNoAddress;
  } else if (out.Token.empty()) {
    // A saved token for another address is reported differently from having none.
    out.Why = !fromSession.token.empty() && !out.SessionMatches ? NoToken::kSessionElsewhere : NoToken::kNotSignedIn;
  }
  return out;
}

}  // namespace stewdesk::serviceclient
