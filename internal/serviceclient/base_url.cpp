/*
 * Decides whether a service address is acceptable, testing for a blank, then the parse, then the
 * scheme; the first failure gives the message.
 */
#include "internal/serviceclient/base_url.h"

#include "internal/base/quote.h"
#include "internal/base/text.h"
#include "internal/base/url.h"

namespace stewdesk::serviceclient {

base::Status ValidateUpdateBaseURL(std::string_view address) {
  std::string s = base::TrimSpace(address);
  if (s.empty()) return base::Fail("worker URL is required");
  auto u = base::ParseURL(s);
  if (!u || u->scheme.empty() || u->host.empty()) return base::Fail("invalid worker URL");
  std::string scheme = base::ToLowerASCII(u->scheme);
  if (scheme == "https") return {};
  if (scheme == "http") {
    // The whole host name is compared, without its port or brackets: [::1]:9000 passes,
    // 127.0.0.1.evil.example does not.
    std::string host = base::ToLowerASCII(base::URLHostname(*u));
    if (host == "127.0.0.1" || host == "localhost" || host == "::1") return {};
  }
  return base::Fail("worker URL " + base::Quote(s) + " must use https://");
}

}  // namespace stewdesk::serviceclient
