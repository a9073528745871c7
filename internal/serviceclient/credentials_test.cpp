// The address and token choice as a table: which address wins, which
// token goes with it in either order, and why there is none.
#include "internal/serviceclient/credentials.h"

#include <gtest/gtest.h>

namespace stewdesk::serviceclient {
namespace {

// Sets just the address and the token; the other Session fields keep their defaults, so a row
// below differs from its neighbours only in what it spells out.
Session sessionAt(std::string url, std::string token) {
  Session s;
  s.WorkerURL = std::move(url);
  s.Token = std::move(token);
  return s;
}

envprofile::EnvVars envAt(std::string url, std::string token) {
  envprofile::EnvVars v;
  v.WorkerURL = std::move(url);
  v.Token = std::move(token);
  return v;
}

// Turns the reason into words so that a failed row prints text instead of an enum number. A new
// NoToken value needs its own case here: without one it becomes "?", and two different unnamed
// values would then compare equal in the table.
const char* whyName(NoToken why) {
  switch (why) {
    case NoToken::kNone: return "token";
    case NoToken::kNoAddress: return "no address";
    case NoToken::kNotSignedIn: return "not signed in";
    case NoToken::kSessionElsewhere: return "session elsewhere";
  }
  return "?";
}

// Runs the rows through ResolveCredentials and compares the whole result, including the session
// fields that are filled in even when another token wins. In the first row the flag token is
// chosen, yet SessionURL and SessionMatches still describe the saved session.
TEST(ResolveCredentials, Table) {
  const std::string kHere = "https://here.example";
  const std::string kElse = "https://else.example";
  const auto kCLI = TokenOrder::kOverrideFirst;
  const auto kStudio = TokenOrder::kSessionFirst;
  // The braces of a row fill CredentialSources by position: profile address, override address,
  // override token, the address that token is bound to, environment, session, order. The first
  // four are strings, so reordering those members would still compile and silently change what the
  // rows test.
  struct Case {
    const char* name;
    CredentialSources in;
    std::string address, token;
    NoToken why;
    std::string sessionURL;
    bool sessionMatches;
  };
  // Rows differ from each other in few inputs, so a failure points at one rule. In the second row
  // the flag token is bound to kElse and cannot go to kHere; the environment token would fit kHere
  // but is shut out because a flag token was given, which leaves kNotSignedIn. A session whose
  // token is a single blank counts as no session token, hence kNotSignedIn and an empty SessionURL
  // rather than kSessionElsewhere, although its address is another origin.
  const Case cases[] = {
      {"flag token wins, trimmed",
       {kHere, "", " tok-flag\n", "", envAt(kHere, "tok-env"), sessionAt(kHere, "tok-s"), kCLI},
       kHere, "tok-flag", NoToken::kNone, kHere, true},
      {"a flag token keeps the environment's out",
       {kHere, "", "tok-flag", kElse, envAt(kHere, "tok-env"), std::nullopt, kCLI},
       kHere, "", NoToken::kNotSignedIn, "", false},
      {"environment for its origin", {kHere, "", "", "", envAt(kHere + "/x", "tok-env"), sessionAt(kHere, "tok-s"), kCLI},
       kHere, "tok-env", NoToken::kNone, kHere, true},
      {"the Studio prefers the session", {kHere, "", "", "", envAt(kHere, "tok-env"), sessionAt(kHere, "tok-s"), kStudio},
       kHere, "tok-s", NoToken::kNone, kHere, true},
      {"the Studio's own token for its address",
       {kHere, "", "tok-cfg", kHere + "/", envAt(kHere, "tok-env"), std::nullopt, kStudio},
       kHere, "tok-cfg", NoToken::kNone, "", false},
      {"environment of another origin", {kHere, "", "", "", envAt(kElse, "tok-env"), sessionAt(kHere, "tok-s"), kCLI},
       kHere, "tok-s", NoToken::kNone, kHere, true},
      {"environment token without its address", {kHere, "", "", "", envAt("", "tok-env"), std::nullopt, kCLI},
       kHere, "", NoToken::kNotSignedIn, "", false},
      {"session of the same origin, other case", {kHere, "", "", "", {}, sessionAt("HTTPS://Here.example/", "tok-s"), kCLI},
       kHere, "tok-s", NoToken::kNone, "HTTPS://Here.example", true},
      {"session of another origin", {kHere, "", "", "", {}, sessionAt(kElse, "tok-s"), kStudio},
       kHere, "", NoToken::kSessionElsewhere, kElse, false},
      {"another port is another origin", {kHere, "", "", "", {}, sessionAt(kHere + ":8443", "tok-s"), kCLI},
       kHere, "", NoToken::kSessionElsewhere, kHere + ":8443", false},
      {"the override names the session's origin", {kHere, kElse + "/", "", "", {}, sessionAt(kElse, "tok-s"), kCLI},
       kElse, "tok-s", NoToken::kNone, kElse, true},
      {"session without a token", {kHere, "", "", "", {}, sessionAt(kElse, " "), kCLI},
       kHere, "", NoToken::kNotSignedIn, "", false},
      {"no profile address: the session's", {"", "", "", "", {}, sessionAt(kElse, "tok-s"), kCLI},
       kElse, "tok-s", NoToken::kNone, kElse, true},
      {"a session address without a host", {"", "", "", "", {}, sessionAt("", "tok-s"), kCLI},
       "", "", NoToken::kNoAddress, "", false},
      {"nothing at all", {}, "", "", NoToken::kNoAddress, "", false},
  };
  for (const auto& c : cases) {
    // Adds the row's name to a failure message; without it the shared EXPECT lines below would not
    // tell which row failed.
    SCOPED_TRACE(c.name);
    Credentials got = ResolveCredentials(c.in);
    // EXPECT rather than ASSERT lets the remaining fields and rows run after a mismatch.
    EXPECT_EQ(got.Address, c.address);
    EXPECT_EQ(got.Token, c.token);
    EXPECT_STREQ(whyName(got.Why), whyName(c.why));
    EXPECT_EQ(got.SessionURL, c.sessionURL);
    EXPECT_EQ(got.SessionMatches, c.sessionMatches);
  }
}

TEST(ResolveCredentials, Origins) {
  // Blanks, path, query and fragment fall away and the letters are lower-cased, while the explicit
  // port 8443 stays as part of the origin.
  EXPECT_EQ(*TokenOrigin(" HTTPS://Svc.Example:8443/a?b#c "), "https://svc.example:8443");
  // The inputs are empty, without a scheme, without a host, and without either.
  for (const char* bad : {"", "svc.example", "https://", "::"}) EXPECT_FALSE(TokenOrigin(bad)) << bad;
  EXPECT_TRUE(SameTokenOrigin(" https://A.example/path?q ", "https://a.example/"));
  EXPECT_FALSE(SameTokenOrigin("https://a.example", "https://a.example:443"));
  EXPECT_FALSE(SameTokenOrigin("https://a.example", "http://a.example"));
  // Identical text is not enough: neither side has a scheme, so there is no origin to compare. The
  // same rule keeps two empty addresses from matching below.
  EXPECT_FALSE(SameTokenOrigin("a.example", "a.example"));
  EXPECT_FALSE(SameTokenOrigin("", ""));
}

}  // namespace
}  // namespace stewdesk::serviceclient
