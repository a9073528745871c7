// Routing by method and path pattern. A pattern is a path whose segments
// are literal or "{name}" (exactly one segment); a pattern ending in "/"
// matches every path below it. GET routes also answer HEAD.
//
// Among the routes that match both method and path the most specific wins
// (exact before prefix, then more literal segments, then the longer
// pattern). A path that some route matches, but not with this method, is
// answered 405 with "Allow"; no match at all is 404. Both plain text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/localui/http_types.h"

namespace stewdesk::localui {

struct Server;

using HandlerFn = void (*)(Server& s, const Request& req, Response& resp);

// The largest body a route takes unless its row says otherwise: the
// Studio's JSON bodies are a few kilobytes.
inline constexpr size_t kDefaultMaxBodyBytes = size_t{256} << 10;

struct Route {
  std::string_view method;
  std::string_view pattern;
  HandlerFn handler;
  // The largest request body the route takes; a longer one is answered
  // 413 before it is read (from its declared length) or as soon as it
  // passes the limit.
  size_t maxBodyBytes = kDefaultMaxBodyBytes;
};

// Whether the pattern matches the path; fills params on a match.
bool matchPattern(std::string_view pattern, std::string_view path, std::map<std::string, std::string>& params);

struct RouteMatch {
  const Route* route = nullptr;  // null: see status
  std::map<std::string, std::string> params;
  int status = 0;     // 404 or 405 when route is null
  std::string allow;  // for 405: "GET, HEAD, POST"
};

RouteMatch findRoute(const std::vector<Route>& routes, std::string_view method, std::string_view path);

// Path cleaning as file servers do it: "." and ".." elements resolved,
// repeated "/" folded, a trailing "/" kept. Always begins with "/".
std::string cleanURLPath(std::string_view path);

}  // namespace stewdesk::localui
