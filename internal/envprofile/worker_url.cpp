/*
 * Checks a service address step by step and rebuilds it from its parsed scheme and host, so equal
 * origins written in different case become the same text.
 */
#include "internal/envprofile/worker_url.h"

#include "internal/base/text.h"
#include "internal/base/url.h"

namespace stewdesk::envprofile {
namespace {

std::unexpected<base::Error> invalid(std::string message) { return base::FailWith(std::move(message), InvalidWorkerURL{}); }

}  // namespace

base::Result<std::string> ValidateWorkerURL(std::string_view text) {
  std::string s = base::TrimSpaceAndSlashes(text);
  // Blank text, or slashes alone, means no address and returns before the parser could refuse it.
  if (s.empty()) return std::string();
  auto u = base::ParseURL(s);
  if (!u) return invalid("invalid worker_url: " + u.error().message);
  if (u->hasUser || !u->rawQuery.empty() || !u->fragment.empty()) {
    return invalid("worker_url cannot contain credentials, query parameters, or fragments");
  }
  if (!u->path.empty() && u->path != "/") return invalid("worker_url must be an origin without a path");
  std::string host = base::ToLowerASCII(base::URLHostname(*u));
  if (host.empty()) return invalid("worker_url must include a hostname");
  std::string scheme = base::ToLowerASCII(u->scheme);
  bool loopback = host == "127.0.0.1" || host == "localhost" || host == "::1";
  if (!(scheme == "https" || (scheme == "http" && loopback))) {
    return invalid("worker_url must use https (or http for localhost/127.0.0.1)");
  }
  // Only scheme and host are put back. For example, HTTP with LOCALHOST passes the loopback rule
  // and comes out in lower case.
  return scheme + "://" + base::ToLowerASCII(u->host);
}

}  // namespace stewdesk::envprofile
