// The request guard: every request passes these checks before it reaches
// a route. Any web page the user visits may try to call 127.0.0.1, so a
// request must name a loopback host, come from the Studio's own origin and,
// for the API, carry the per-start token that only the Studio page knows.
// Pure functions over the request, so they can be tested as one table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/localui/http_types.h"

namespace stewdesk::localui {

// The Host header's host without port and brackets, lower-cased. The port
// is the digits after the last colon; a value whose part after it is not
// a port does not split and is used whole.
std::string hostWithoutPort(std::string_view host);

// Only the three literal loopback names pass: "127.0.0.1", "localhost",
// "::1" (other spellings of the same addresses are refused on purpose).
bool isLoopbackHostName(std::string_view hostname);

// The header that carries the request token.
inline constexpr std::string_view kCSRFHeader = "X-KV-CSRF";

struct GuardRefusal {
  int status = 403;
  std::string message;
};

// Sets the headers every answer gets (and "Cache-Control: no-store" on
// "/api/" paths) and returns the refusal, if any, in the order: Host,
// Origin, Sec-Fetch-Site, token. An empty expected token never matches.
std::optional<GuardRefusal> checkRequest(const Request& req, std::string_view csrfToken, Response& resp);

// Equal length and equal bytes, in time independent of where they differ.
bool tokensEqual(std::string_view got, std::string_view want);

// Package media that the browser opens directly (a video element cannot
// send headers): GET or HEAD of such a path needs no token.
bool isTokenFreeMediaPath(std::string_view method, std::string_view path);

// The same rule for the name of the file a media path was resolved to:
// the file served without a token must itself be media, whatever the
// path named.
bool isTokenFreeMediaName(std::string_view fileName);

// The request carries the request token once, with the right value.
bool hasValidToken(const Request& req, std::string_view csrfToken);

inline constexpr std::string_view kTokenRefusal = "missing or invalid X-KV-CSRF header";

}  // namespace stewdesk::localui
