// Service addresses taken apart the way the usual URL parsers of HTTP
// clients do: "scheme://userinfo@host:port/path?query#fragment". Text
// without a scheme parses as a path; "host:port" without "//" parses as a
// scheme with an opaque rest (it has no host).
#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace stewdesk::base {

struct URL {
  std::string scheme;    // as written (compare ignoring case)
  std::string opaque;    // rest after "scheme:" when it does not begin with "/"
  bool hasUser = false;  // a "userinfo@" part was present (even empty)
  std::string user;      // the userinfo text, as written
  std::string host;      // host with port as written; IPv6 keeps its brackets
  std::string path;      // as written (not unescaped)
  bool forceQuery = false;  // a "?" with nothing after it
  std::string rawQuery;
  bool hasFragment = false;
  std::string fragment;
};

// Parses a URL. Errors read `parse "<text>": <reason>` (control
// characters, a missing scheme before ":", a bad port, bad characters in
// the host, unbalanced IPv6 brackets, bad percent escapes).
Result<URL> ParseURL(std::string_view text);

// The host without its port and without the brackets of an IPv6 literal.
std::string URLHostname(const URL& u);
// The port after the host's last ":" (empty when none).
std::string URLPort(const URL& u);

}  // namespace stewdesk::base
