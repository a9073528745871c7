/*
 * Builds requests for the service, sends them through a Transport and turns the answers into JSON
 * values or errors. A request from NewRequest goes to Send, which checks the header values and
 * then loops over redirects under one deadline. DoJSON and DoNoContent hand the final answer to
 * checkStatus first, so a status of 300 or above becomes an APIError before its body could be
 * taken for a result.
 */
#include "internal/serviceclient/client.h"

#include <fmt/format.h>

#include "internal/base/json_fields.h"
#include "internal/base/text.h"
#include "internal/base/url.h"
#include "internal/version/version.h"

namespace stewdesk::serviceclient {
namespace {

constexpr int kMaxRedirects = 10;

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Empty for other schemes; SameOrigin then compares their ports as written.
std::string defaultPort(const std::string& scheme) {
  if (scheme == "https") return "443";
  if (scheme == "http") return "80";
  return "";
}

// "scheme://host" part of an absolute address (for relative redirects).
std::string originOf(const base::URL& u) { return u.scheme + "://" + u.host; }

// The absolute address a Location header points to from base.
base::Result<std::string> resolveLocation(const std::string& baseURL, const std::string& location) {
  auto loc = base::ParseURL(location);
  if (!loc) return std::unexpected(loc.error());
  if (!loc->scheme.empty()) return location;
  auto b = base::ParseURL(baseURL);
  if (!b) return std::unexpected(b.error());
  // Tested before the single slash, which would match too: "//host/x" names a new host and takes
  // just the scheme from the base.
  if (location.starts_with("//")) return b->scheme + ":" + location;
  if (location.starts_with("/")) return originOf(*b) + location;
  // A relative name replaces what follows the last slash: from /api/auth/me, "x" leads to
  // /api/auth/x. Without a slash, rfind gives npos and npos + 1 wraps to 0, so dir is empty and
  // becomes "/" below.
  std::string dir = b->path.substr(0, b->path.rfind('/') + 1);
  if (dir.empty()) dir = "/";
  return originOf(*b) + dir + location;
}

}  // namespace

bool SameOrigin(std::string_view a, std::string_view b) {
  auto ua = base::ParseURL(base::TrimSpace(a));
  auto ub = base::ParseURL(base::TrimSpace(b));
  // An address without a host matches nothing, not even itself, so callers get a refusal when in
  // doubt.
  if (!ua || !ub || ua->host.empty() || ub->host.empty()) return false;
  std::string pa = base::URLPort(*ua), pb = base::URLPort(*ub);
  if (pa.empty()) pa = defaultPort(ua->scheme);
  if (pb.empty()) pb = defaultPort(ub->scheme);
  return ua->scheme == ub->scheme && base::EqualFoldASCII(base::URLHostname(*ua), base::URLHostname(*ub)) && pa == pb;
}

Client NewClientWithTransport(std::string_view baseURL, std::string_view token, std::shared_ptr<Transport> http) {
  Client c;
  c.BaseURL = base::TrimSpaceAndSlashes(baseURL);
  c.Token = base::TrimSpace(token);
  c.HTTP = http ? std::move(http) : NewCurlTransport();
  return c;
}

Client NewClientWithToken(std::string_view baseURL, std::string_view token) {
  return NewClientWithTransport(baseURL, token, NewCurlTransport());
}

base::Result<Request> Client::NewRequest(const base::CancelToken& ctx, std::string_view method, std::string_view path,
                                         std::string_view contentType, std::optional<std::string> body) const {
  if (BaseURL.empty()) return base::Fail("worker URL is not configured");
  Request req;
  req.method = std::string(method);
  req.url = BaseURL + std::string(path);
  // Parsed just to fail early; the request keeps the joined string.
  if (auto u = base::ParseURL(req.url); !u) return std::unexpected(u.error());
  req.ctx = ctx;
  if (body) {
    req.hasBody = true;
    req.body = std::move(*body);
  }
  std::string v(version::kVersion);
  SetHeader(req.headers, "X-Stewdesk-Version", v);
  SetHeader(req.headers, "User-Agent", "stewdesk/" + v);
  // Trimmed here because the field is set directly on the client, not through the constructors
  // that trim the other two.
  if (std::string env = base::TrimSpace(KorvaneEnv); !env.empty()) SetHeader(req.headers, "X-KV-Env", env);
  if (!contentType.empty()) SetHeader(req.headers, "Content-Type", std::string(contentType));
  if (!Token.empty()) SetHeader(req.headers, "Authorization", "Bearer " + Token);
  return req;
}

base::Result<Response> Client::Send(Request req) const {
  if (!HTTP) return base::Fail("service client has no HTTP transport");
  // A line break in a value (a token from a file, a variable or the
  // service) would start a header of its own on the wire. The value is
  // not shown: it may be the token.
  for (const auto& [name, value] : req.headers) {
    // The length 3 is needed: a view made from the literal alone would end before the NUL.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return base::Fail(req.method + " \"" + req.url + "\": invalid header field value for \"" + name + "\"");
    }
  }
  // One deadline serves all hops; each pass gives the transport just the time still left.
  auto deadline = Clock->Monotonic() + Timeout;
  for (int hops = 0;; hops++) {
    if (req.ctx.IsCancelled()) return std::unexpected(base::CancelReason(req.ctx));
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock->Monotonic());
    // The cast drops fractions, so less than one millisecond left counts as timed out.
    if (left.count() <= 0) {
      return base::Fail(fmt::format("{} \"{}\": request timed out after {:g}s", req.method, req.url,
                                    static_cast<double>(Timeout.count()) / 1000.0));
    }
    auto res = HTTP->Do(req, left);
    if (!res) return res;
    std::string location = HeaderValue(res->headers, "Location");
    // A redirect status without a Location goes back to the caller as a plain answer, which
    // checkStatus then maps to an APIError.
    if (!isRedirect(res->status) || location.empty()) return res;
    // hops counts the redirects already followed: the tenth is still followed with hops at 9, and
    // one more fails here.
    if (hops >= kMaxRedirects) return base::Fail(req.method + " \"" + req.url + "\": stopped after 10 redirects");
    auto next = resolveLocation(req.url, location);
    if (!next) return base::FailWrap(req.method + " \"" + req.url + "\": bad redirect", next.error());
    if (!HeaderValue(req.headers, "Authorization").empty()) {
      // The token belongs to one origin: never let a redirect carry it to
      // another server or onto plain http.
      auto from = base::ParseURL(req.url);
      auto to = base::ParseURL(*next);
      // If an address does not parse, downgrade stays false, but SameOrigin is false as well and
      // the redirect is refused.
      bool downgrade = from && to && from->scheme == "https" && to->scheme != "https";
      if (downgrade || !SameOrigin(req.url, *next)) {
        return base::Fail(req.method + " \"" + req.url +
                          "\": refusing to follow a redirect to another origin with the sign-in token");
      }
    }
    // 307 and 308 pass by this block and repeat the method and body.
    if (res->status == 301 || res->status == 302 || res->status == 303) {
      if (req.method != "GET" && req.method != "HEAD") {
        req.method = "GET";
        req.hasBody = false;
        req.body.clear();
        req.bodyFile.clear();
        req.bodyFileSize = 0;
        DelHeader(req.headers, "Content-Type");
      }
    }
    req.url = *next;
  }
}

namespace {

base::Status checkStatus(const Response& res) {
  if (res.status < 300) return {};
  std::string_view body = res.body;
  // Holds the message to the limit whatever length the transport returned. A JSON body cut in the
  // middle no longer parses and is shown as raw text.
  if (static_cast<int64_t>(body.size()) > kMaxErrorBodyBytes) body = body.substr(0, kMaxErrorBodyBytes);
  return std::unexpected(MakeAPIError(APIErrorFromResponse(res.status, body)));
}

}  // namespace

base::Status Client::DoNoContent(Request req) const {
  auto res = Send(std::move(req));
  if (!res) return std::unexpected(res.error());
  return checkStatus(*res);
}

base::Result<std::optional<nlohmann::json>> Client::DoJSON(Request req) const {
  // Read before req is moved into Send, for the message below.
  int64_t limit = req.maxResponseBytes;
  auto res = Send(std::move(req));
  if (!res) return std::unexpected(res.error());
  if (auto st = checkStatus(*res); !st) return std::unexpected(st.error());
  // Checked before parsing, or a cut body would be reported as invalid JSON.
  if (res->truncated) return base::Fail(fmt::format("response body exceeds {} bytes", limit));
  // Nothing to decode, as with a 204; DoJSONInto then leaves its destination as it was.
  if (res->body.empty()) return std::optional<nlohmann::json>();
  auto j = base::ParseJSON(res->body);
  if (!j) return base::FailWrap("decode response", j.error());
  return std::optional<nlohmann::json>(std::move(*j));
}

}  // namespace stewdesk::serviceclient
