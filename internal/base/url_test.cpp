/*
 * Checks which part of an address lands in which field, and the exact text of the errors. Two
 * tables drive the tests, and each row is traced by its input, so a failure names the address. The
 * hostname and port helpers are tested on the parsed result, not on hand-made hosts.
 */
#include <gtest/gtest.h>

#include "internal/base/url.h"

namespace stewdesk::base {
namespace {

TEST(ParseURL, Parts) {
  struct Case {
    const char* in;
    const char* scheme;
    const char* host;
    const char* hostname;
    const char* port;
    const char* path;
    const char* opaque;
  };
  // In "localhost:8080" the word before the colon reads as a scheme, so host and port are empty;
  // "example.com/x" has neither scheme nor "//" and is all path.
  const Case cases[] = {
      {"HTTPS://Svc.Example:8443/a/b?x=1#f", "https", "Svc.Example:8443", "Svc.Example", "8443", "/a/b", ""},
      {"http://[::1]:9000", "http", "[::1]:9000", "::1", "9000", "", ""},
      {"http://[::1]", "http", "[::1]", "::1", "", "", ""},
      {"localhost:8080", "localhost", "", "", "", "", "8080"},
      {"example.com/x", "", "", "", "", "example.com/x", ""},
      {"https://u:p@h.example", "https", "h.example", "h.example", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto u = ParseURL(c.in);
    // ASSERT stops the test here, as the lines below read the value.
    ASSERT_TRUE(u) << u.error().message;
    EXPECT_EQ(u->scheme, c.scheme);
    EXPECT_EQ(u->host, c.host);
    EXPECT_EQ(URLHostname(*u), c.hostname);
    EXPECT_EQ(URLPort(*u), c.port);
    EXPECT_EQ(u->path, c.path);
    EXPECT_EQ(u->opaque, c.opaque);
  }
  // No "/" ends this host: query and fragment are cut off before the authority is read, so they
  // can't slip into it.
  auto u = ParseURL("https://u:p@h.example?q=1#frag");
  ASSERT_TRUE(u);
  EXPECT_TRUE(u->hasUser);
  EXPECT_EQ(u->rawQuery, "q=1");
  EXPECT_EQ(u->fragment, "frag");
}

TEST(ParseURL, Errors) {
  // An empty second text means the address must parse.
  const std::pair<const char*, const char*> cases[] = {
      {"https://a\nb", "parse \"https://a\\nb\": net/url: invalid control character in URL"},
      {":foo", "parse \":foo\": missing protocol scheme"},
      {"http://[::1", "parse \"http://[::1\": missing ']' in host"},
      {"http://h:12a", "parse \"http://h:12a\": invalid port \":12a\" after host"},
      {"http://a b", "parse \"http://a b\": invalid character \" \" in host name"},
      {"http://h/%zz", "parse \"http://h/%zz\": invalid URL escape \"%zz\""},
      {"a:b/c:d", ""},  // a scheme with an opaque rest
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    auto u = ParseURL(in);
    if (*want == 0) {
      EXPECT_TRUE(u);
    } else {
      // The error may be read only when there is no value.
      ASSERT_FALSE(u);
      EXPECT_EQ(u.error().message, want);
    }
  }
}

}  // namespace
}  // namespace stewdesk::base
