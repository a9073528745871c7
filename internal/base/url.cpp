/*
 * Splits an address into its parts in a fixed order. ParseURL refuses control characters and cuts
 * off the fragment, then parseInto takes scheme, query, authority and path, shrinking the
 * remaining text at each step. Host, path and fragment are stored with %XX decoded and the scheme
 * in lower case; query, userinfo and opaque part stay as written. Inner errors carry just the
 * reason, and ParseURL puts the quoted address before it. URLHostname and URLPort later split the
 * stored host without checking it again.
 */
#include "internal/base/url.h"

#include <cctype>

#include "internal/base/quote.h"
#include "internal/base/text.h"

namespace stewdesk::base {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The caller must have checked c with isHex; other characters give a meaningless value.
int hexVal(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Characters a host may hold unescaped (sub-delims, brackets, ':' and the
// unreserved set).
bool hostCharOK(unsigned char c) {
  if (c >= 0x80) return true;
  if (isAlpha(static_cast<char>(c)) || isDigit(static_cast<char>(c))) return true;
  switch (c) {
    case '-': case '_': case '.': case '~': case '!': case '$': case '&': case '\'': case '(':
    case ')': case '*': case '+': case ',': case ';': case '=': case ':': case '[': case ']':
    case '<': case '>': case '"':
      return true;
    default:
      return false;
  }
}

// '@' may appear because the userinfo ends at the last '@', and '%' because escapes are kept
// undecoded here.
bool userinfoCharOK(char c) {
  if (isAlpha(c) || isDigit(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case ':': case '~': case '!': case '$': case '&': case '\'':
    case '(': case ')': case '*': case '+': case ',': case ';': case '=': case '%': case '@':
      return true;
    default:
      return false;
  }
}

// Decodes %XX escapes; hosts also refuse characters that need escaping.
Result<std::string> unescape(std::string_view s, bool host) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (c == '%') {
      // Both digits must lie within s, so a "%4" at the end is refused as well as "%zz".
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
        std::string_view bad = s.substr(i, std::min<size_t>(3, s.size() - i));
        return Fail("invalid URL escape " + Quote(bad));
      }
      // "%41" gives 4 * 16 + 1 = 65, which is 'A'. Skipping two here and one in the loop passes
      // the whole escape.
      out.push_back(static_cast<char>(hexVal(s[i + 1]) * 16 + hexVal(s[i + 2])));
      i += 2;
      continue;
    }
    if (host && !hostCharOK(static_cast<unsigned char>(c))) {
      return Fail("invalid character " + Quote(std::string_view(&c, 1)) + " in host name");
    }
    out.push_back(c);
  }
  return out;
}

// Takes the text from the colon on. Empty and a lone ":" pass, ":12a" does not; the size of the
// number is not checked.
bool validOptionalPort(std::string_view p) {
  if (p.empty()) return true;
  if (p[0] != ':') return false;
  for (char c : p.substr(1)) {
    if (!isDigit(c)) return false;
  }
  return true;
}

Result<std::string> parseHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    // Colons inside the brackets belong to the IPv6 address, so a port is looked for only behind
    // the last ']'.
    size_t i = host.rfind(']');
    if (i == std::string_view::npos) return Fail("missing ']' in host");
    std::string_view colonPort = host.substr(i + 1);
    if (!validOptionalPort(colonPort)) return Fail("invalid port " + Quote(colonPort) + " after host");
  } else if (size_t i = host.rfind(':'); i != std::string_view::npos) {
    std::string_view colonPort = host.substr(i);
    if (!validOptionalPort(colonPort)) return Fail("invalid port " + Quote(colonPort) + " after host");
  }
  return unescape(host, true);
}

Status parseInto(std::string_view raw, URL& u) {
  // Scheme.
  std::string_view rest = raw;
  for (size_t i = 0; i < raw.size(); i++) {
    char c = raw[i];
    if (isAlpha(c)) continue;
    if (isDigit(c) || c == '+' || c == '-' || c == '.') {
      // A scheme must begin with a letter. "1a:b" therefore has none and fails below on the colon
      // in its first segment.
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return Fail("missing protocol scheme");
      u.scheme = ToLowerASCII(raw.substr(0, i));
      rest = raw.substr(i + 1);
    }
    // Reached at the first character that can't be in a scheme: after ":" the scheme is set,
    // otherwise, as at the "/" of "example.com/x", the whole text stays in rest.
    break;
  }
  // Query.
  size_t q = rest.find('?');
  if (q != std::string_view::npos) {
    // A lone "?" at the end is recorded apart, as an empty rawQuery can't tell it from no query.
    if (q == rest.size() - 1) {
      u.forceQuery = true;
    } else {
      u.rawQuery = std::string(rest.substr(q + 1));
    }
    rest = rest.substr(0, q);
  }
  if (rest.empty() || rest[0] != '/') {
    // "localhost:8080" ends here, with scheme "localhost", opaque "8080" and no host.
    if (!u.scheme.empty()) {
      u.opaque = std::string(rest);
      return {};
    }
    std::string_view seg = rest.substr(0, rest.find('/'));
    // Without a scheme, a colon before the first "/" would make the path look like one.
    if (seg.find(':') != std::string_view::npos) return Fail("first path segment in URL cannot contain colon");
  }
  if ((!u.scheme.empty() || rest.substr(0, 3) != "///") && rest.substr(0, 2) == "//") {
    std::string_view authority = rest.substr(2);
    // If no "/" follows the authority, the path stays empty.
    rest = {};
    if (size_t i = authority.find('/'); i != std::string_view::npos) {
      rest = authority.substr(i);
      authority = authority.substr(0, i);
    }
    // The last '@' separates, so "a@b@h" gives user "a@b" and host "h".
    size_t at = authority.rfind('@');
    auto host = parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
    if (!host) return std::unexpected(host.error());
    u.host = *host;
    if (at != std::string_view::npos) {
      std::string_view info = authority.substr(0, at);
      for (char c : info) {
        if (!userinfoCharOK(c)) return Fail("net/url: invalid userinfo");
      }
      u.hasUser = true;
      u.user = std::string(info);
    }
  }
  auto path = unescape(rest, false);
  if (!path) return std::unexpected(path.error());
  u.path = *path;
  return {};
}

}  // namespace

Result<URL> ParseURL(std::string_view text) {
  auto fail = [&](const Error& e) { return Fail("parse " + Quote(text) + ": " + e.message); };
  // unsigned char keeps bytes from 0x80 up from comparing as negative and being refused.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return fail(MakeError("net/url: invalid control character in URL"));
  }
  URL u;
  std::string_view main = text;
  // The fragment goes first, since a "?" or "/" behind "#" belongs to it and must not split the
  // rest.
  if (size_t h = text.find('#'); h != std::string_view::npos) {
    main = text.substr(0, h);
    auto frag = unescape(text.substr(h + 1), false);
    if (!frag) return fail(frag.error());
    u.hasFragment = true;
    u.fragment = *frag;
  }
  if (auto st = parseInto(main, u); !st) return fail(st.error());
  return u;
}

std::string URLHostname(const URL& u) {
  std::string_view h = u.host;
  // "[::1]:9000" gives "::1"; cutting at the first colon would leave just the bracket.
  if (!h.empty() && h[0] == '[') {
    size_t end = h.find(']');
    if (end != std::string_view::npos) return std::string(h.substr(1, end - 1));
    return std::string(h.substr(1));
  }
  if (size_t c = h.find(':'); c != std::string_view::npos) return std::string(h.substr(0, c));
  return std::string(h);
}

std::string URLPort(const URL& u) {
  std::string_view h = u.host;
  size_t from = 0;
  if (!h.empty() && h[0] == '[') {
    size_t end = h.find(']');
    if (end == std::string_view::npos) return "";
    // Searching from behind the "]" skips the colons of the address, so "[::1]:9000" gives "9000"
    // and "[::1]" an empty port.
    from = end + 1;
  }
  size_t c = h.find(':', from);
  if (c == std::string_view::npos) return "";
  return std::string(h.substr(c + 1));
}

}  // namespace stewdesk::base
