// The client of the remote protest service: one origin, an optional bearer
// token and the environment name sent with each request. Every request of
// the package is built by NewRequest (address joining, the common headers)
// and answered through Send / DoJSON (status rules, error mapping), so the
// files that add API operations only say what they send and what they
// read.
//
// Redirects are followed (at most 10) by the client itself: a request that
// carries "Authorization" follows a redirect only to the same origin
// (scheme, host and port) and never from https to http; any other redirect
// of such a request fails. 301/302/303 turn a request into a body-less GET.
//
// A Client is a plain value used by one caller at a time; it holds no
// state beyond its fields and may be copied or dropped at any moment.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/serviceclient/api_error.h"
#include "internal/serviceclient/http_transport.h"
#include "internal/serviceclient/session.h"

namespace stewdesk::serviceclient {

// Overall limit of one request: connection, redirects and body included.
inline constexpr std::chrono::milliseconds kRequestTimeout{120'000};
// Limits of response bodies read into memory.
inline constexpr int64_t kMaxErrorBodyBytes = 65'536;
inline constexpr int64_t kMaxSuccessBodyBytes = int64_t{8} << 20;

// The service's answer to "GET /api/version".
struct VersionInfo {
  std::string LatestVersion;         // "latest_version"
  std::string MinClientVersion;      // "min_client_version"
  std::string KorvaneEnv;            // "korvane_env", omitted when empty
  std::vector<std::string> SupportedEnvs;  // "supported_envs", omitted when empty
  std::string DownloadURL;           // "download_url"
  std::string ManifestURL;           // "manifest_url"
};
base::Status DecodeVersionInfo(const nlohmann::json& j, VersionInfo& out);
base::Json VersionInfoJson(const VersionInfo& v);

struct Client {
  std::string BaseURL;     // origin, trimmed of white space and trailing "/"
  std::string Token;       // trimmed; empty = no "Authorization"
  std::string KorvaneEnv;  // sent as "X-KV-Env" when not blank
  std::shared_ptr<Transport> HTTP;
  std::chrono::milliseconds Timeout = kRequestTimeout;

  // Builds a request for BaseURL + path (path begins with "/api/") with
  // the common headers: "X-Stewdesk-Version", "User-Agent", "X-KV-Env"
  // (when set), "Content-Type" (when contentType is not empty) and
  // "Authorization: Bearer <Token>" (when a token is set). body nullopt =
  // no body. Fails with "worker URL is not configured" when BaseURL is
  // empty, and with the parser's error for an address it cannot use.
  base::Result<Request> NewRequest(const Context& ctx, std::string_view method, std::string_view path,
                                   std::string_view contentType, std::optional<std::string> body) const;

  // Sends the request and follows redirects (rules above) within Timeout.
  // Any status is returned; transport failures, the time-out and
  // cancellation are errors, and so is a header value holding a line
  // break or NUL (nothing is sent).
  base::Result<Response> Send(Request req) const;

  // Send plus the status rules: status >= 300 is an APIError (body read up
  // to kMaxErrorBodyBytes); below 300 an empty body gives nullopt, any
  // other body must be JSON (up to req.maxResponseBytes, default
  // kMaxSuccessBodyBytes; longer fails with "response body exceeds %d
  // bytes").
  base::Result<std::optional<nlohmann::json>> DoJSON(Request req) const;

  // The status rules without a destination: status >= 300 is an APIError,
  // anything below is a success whatever the body holds.
  base::Status DoNoContent(Request req) const;

  // DoJSON decoded into dest by decode (skipped for an empty body).
  template <class T>
  base::Status DoJSONInto(Request req, T& dest, base::Status (*decode)(const nlohmann::json&, T&)) const {
    auto r = DoJSON(std::move(req));
    if (!r) return std::unexpected(r.error());
    if (!*r) return {};
    return decode(**r, dest);
  }

  // "GET /api/version"; never sends "Authorization".
  base::Result<VersionInfo> GetVersion(const Context& ctx) const;
  // Fails unless the service serves the environment (blank = no request).
  base::Status VerifyServerEnv(const Context& ctx, std::string_view env) const;

  // Sign-in (session.h): "POST /api/auth/redeem" (never "Authorization",
  // code trimmed), "GET /api/auth/me", "POST /api/auth/logout" (body "{}").
  base::Result<RedeemResponse> RedeemCode(std::string_view code) const;
  base::Result<TokenStatus> WhoAmI() const;
  base::Status Logout() const;
};

// A client with a fresh libcurl transport; trims both; never fails.
Client NewClientWithToken(std::string_view baseURL, std::string_view token);
// The same over a given transport (tests, or a shared transport); null
// means a fresh libcurl transport.
Client NewClientWithTransport(std::string_view baseURL, std::string_view token, std::shared_ptr<Transport> http);

// Scheme, host and port equal (ignoring case; default ports made explicit).
bool SameOrigin(std::string_view a, std::string_view b);

}  // namespace stewdesk::serviceclient
