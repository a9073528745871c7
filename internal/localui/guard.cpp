/*
 * Decides whether a request may reach the Studio's handlers. checkRequest is the entry: it sets
 * the protective headers, then checks Host and Origin, and for /api/ paths also the fetch site and
 * the token. The first failed check returns a refusal, and nullopt means the request may go on.
 * The host helpers reduce a Host value to a bare lower-case name for comparison with the loopback
 * names.
 */
#include "internal/localui/guard.h"

#include <re2/re2.h>

#include "internal/base/text.h"
#include "internal/base/url.h"

namespace stewdesk::localui {

namespace {

// The file types served without the token, as the end of a pattern: the
// path a media request names and the file it resolves to end alike.
constexpr const char* kMediaSuffix = R"(\.(?i:mp4|png|jpe?g|md|csv|json)$)";

// An empty port ("localhost:") splits as address parsers allow it.
bool isPort(std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; }

// Splits "host:port" and "[v6]:port" where the port is digits; nullopt
// when the text does not split (then it is used whole), so
// "127.0.0.1:8787.evil.com" stays one foreign name.
std::optional<std::string> splitHost(std::string_view hostport) {
  if (hostport.starts_with('[')) {
    size_t end = hostport.find(']');
    // "[::1]:8787" yields "::1", while "[::1]" has no port and does not split; stripBrackets deals
    // with that form afterwards.
    if (end == std::string_view::npos || end + 1 >= hostport.size() || hostport[end + 1] != ':') return std::nullopt;
    if (!isPort(hostport.substr(end + 2))) return std::nullopt;
    std::string_view host = hostport.substr(1, end - 1);
    if (host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    if (hostport.substr(end + 1).find_first_of("[]") != std::string_view::npos) return std::nullopt;
    return std::string(host);
  }
  size_t colon = hostport.rfind(':');
  if (colon == std::string_view::npos || !isPort(hostport.substr(colon + 1))) return std::nullopt;
  std::string_view host = hostport.substr(0, colon);
  // More than one colon without brackets is a bare IPv6 address, so "::1" is not cut at its last
  // colon.
  if (host.find(':') != std::string_view::npos) return std::nullopt;
  if (hostport.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  return std::string(host);
}

std::string stripBrackets(std::string s) {
  while (!s.empty() && s.front() == '[') s.erase(s.begin());
  while (!s.empty() && s.back() == ']') s.pop_back();
  return s;
}

bool originAllowed(std::string_view origin, std::string_view host) {
  auto u = base::ParseURL(origin);
  if (!u || u->host.empty()) return false;
  std::string scheme = base::ToLowerASCII(u->scheme);
  if (scheme != "http" && scheme != "https") return false;
  // Compared with the whole Host value, port included: a page on localhost:3000 is refused when
  // Host is localhost:8787.
  if (!base::EqualFoldASCII(u->host, host)) return false;
  return isLoopbackHostName(base::ToLowerASCII(base::URLHostname(*u)));
}

}  // namespace

std::string hostWithoutPort(std::string_view host) {
  std::string h = base::TrimSpace(host);
  if (auto split = splitHost(h)) h = *split;
  return base::ToLowerASCII(stripBrackets(std::move(h)));
}

// Exact comparison, so the name must already be lower case and without port or brackets.
bool isLoopbackHostName(std::string_view hostname) {
  return hostname == "127.0.0.1" || hostname == "localhost" || hostname == "::1";
}

// An empty expected token matches nothing, not even an empty header. The differences are gathered
// over the full length, so the time taken does not tell where the first wrong byte is.
bool tokensEqual(std::string_view got, std::string_view want) {
  if (want.empty() || got.size() != want.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < want.size(); ++i) diff |= static_cast<unsigned char>(got[i] ^ want[i]);
  return diff == 0;
}

// The package id is a single path segment, but the part after "files/" may contain slashes.
// "/api/packages/ab_1/files/run.MP4" matches, as the extension ignores case.
bool isTokenFreeMediaPath(std::string_view method, std::string_view path) {
  if (method != "GET" && method != "HEAD") return false;
  static const RE2 media(std::string(R"(^/api/packages/[A-Za-z0-9_-]+/files/.+)") + kMediaSuffix);
  return RE2::FullMatch(re2::StringPiece(path.data(), path.size()), media);
}

// Applies the same endings to a file name, so both patterns must go on sharing kMediaSuffix.
bool isTokenFreeMediaName(std::string_view fileName) {
  static const RE2 media(std::string("^.+") + kMediaSuffix);
  return fileName.find('\0') == std::string_view::npos &&
         RE2::FullMatch(re2::StringPiece(fileName.data(), fileName.size()), media);
}

bool hasValidToken(const Request& req, std::string_view csrfToken) {
  // A missing header and a repeated one are both refused.
  return req.HeaderCount(kCSRFHeader) == 1 && tokensEqual(req.Header(kCSRFHeader), csrfToken);
}

std::optional<GuardRefusal> checkRequest(const Request& req, std::string_view csrfToken, Response& resp) {
  // Set before the first check so that refusals carry these headers too.
  resp.SetHeader("X-Content-Type-Options", "nosniff");
  resp.SetHeader("X-Frame-Options", "DENY");
  resp.SetHeader("Referrer-Policy", "no-referrer");

  // A request naming two hosts is refused rather than guessing which one
  // the browser meant.
  if (req.HeaderCount("Host") != 1) return GuardRefusal{403, "forbidden Host header"};
  std::string host = base::TrimSpace(req.Header("Host"));
  if (!isLoopbackHostName(hostWithoutPort(host))) return GuardRefusal{403, "forbidden Host header"};

  std::string origin = base::TrimSpace(req.Header("Origin"));
  if (!origin.empty() && !originAllowed(origin, host)) return GuardRefusal{403, "forbidden Origin header"};

  // Other paths need only the Host and Origin checks.
  if (!req.path.starts_with("/api/")) return std::nullopt;
  resp.SetHeader("Cache-Control", "no-store");
  std::string site = base::ToLowerASCII(base::TrimSpace(req.Header("Sec-Fetch-Site")));
  // An absent header passes, since not every client sends it; the token check below still applies.
  if (!site.empty() && site != "same-origin" && site != "none") {
    return GuardRefusal{403, "forbidden cross-site request"};
  }
  // Image and video elements cannot add a request header, so media skips the token, but only after
  // the checks above.
  if (isTokenFreeMediaPath(req.method, req.path)) return std::nullopt;
  if (!hasValidToken(req, csrfToken)) {
    return GuardRefusal{403, std::string(kTokenRefusal)};
  }
  return std::nullopt;
}

}  // namespace stewdesk::localui
