#include "internal/localui/guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tools/testsupport/test_server.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::localui {
namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
constexpr const char* kHostRefused = "forbidden Host header";
constexpr const char* kOriginRefused = "forbidden Origin header";
constexpr const char* kSiteRefused = "forbidden cross-site request";
constexpr const char* kTokenRefused = "missing or invalid X-KV-CSRF header";

struct GuardCase {
  const char* name;
  const char* method;
  const char* path;
  std::vector<std::pair<std::string, std::string>> headers;
  const char* refusal;  // nullptr: passes
};

// Headers of a good API request, with one replaced or added.
std::vector<std::pair<std::string, std::string>> api(std::vector<std::pair<std::string, std::string>> extra = {},
                                                     bool withHost = true, bool withToken = true) {
  std::vector<std::pair<std::string, std::string>> h;
  if (withHost) h.emplace_back("Host", "127.0.0.1:8787");
  if (withToken) h.emplace_back("X-KV-CSRF", kToken);
  for (auto& [k, v] : extra) {
    std::erase_if(h, [&](const auto& x) { return x.first == k; });
    h.emplace_back(k, v);
  }
  return h;
}
std::vector<std::pair<std::string, std::string>> host(const std::string& v) { return api({{"Host", v}}); }
std::vector<std::pair<std::string, std::string>> origin(const std::string& v) { return api({{"Origin", v}}); }
std::vector<std::pair<std::string, std::string>> token(const std::string& v) { return api({{"X-KV-CSRF", v}}); }
std::vector<std::pair<std::string, std::string>> site(const std::string& v) { return api({{"Sec-Fetch-Site", v}}); }

TEST(Guard, HostileRequestTable) {
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF";
  const std::vector<GuardCase> cases = {
      // Host
      {"plain loopback", "GET", "/api/config", api(), nullptr},
      {"localhost in capitals with port", "GET", "/api/config", host("LOCALHOST:8787"), nullptr},
      {"bracketed v6 with port", "GET", "/api/config", host("[::1]:8787"), nullptr},
      {"bare v6", "GET", "/api/config", host("::1"), nullptr},
      {"bracketed v6 without port", "GET", "/api/config", host("[::1]"), nullptr},
      {"white space around", "GET", "/api/config", host("  localhost:8787 "), nullptr},
      {"foreign host", "GET", "/api/config", host("attacker.example"), kHostRefused},
      {"foreign host on our port", "GET", "/", host("attacker.example:8787"), kHostRefused},
      {"rebinding name", "GET", "/", host("127.0.0.1.nip.io:8787"), kHostRefused},
      {"localhost as a subdomain", "GET", "/", host("localhost.attacker.example:8787"), kHostRefused},
      {"decimal v4", "GET", "/", host("2130706433:8787"), kHostRefused},
      {"short v4", "GET", "/", host("127.1:8787"), kHostRefused},
      {"hex v4", "GET", "/", host("0x7f000001:8787"), kHostRefused},
      {"octal v4", "GET", "/", host("0177.0.0.1:8787"), kHostRefused},
      {"other loopback address", "GET", "/", host("127.0.0.2:8787"), kHostRefused},
      {"v4-mapped v6", "GET", "/", host("[::ffff:127.0.0.1]:8787"), kHostRefused},
      {"expanded v6", "GET", "/", host("[0:0:0:0:0:0:0:1]:8787"), kHostRefused},
      {"trailing dot localhost", "GET", "/", host("localhost.:8787"), kHostRefused},
      {"trailing dot v4", "GET", "/", host("127.0.0.1.:8787"), kHostRefused},
      {"any address", "GET", "/", host("0.0.0.0:8787"), kHostRefused},
      // What follows the last colon is a port only when it is digits;
      // otherwise the value is one (foreign) name.
      {"our address as the start of a name", "GET", "/", host("127.0.0.1:8787.evil.com"), kHostRefused},
      {"our address as user info", "GET", "/", host("127.0.0.1:8787@evil.com"), kHostRefused},
      {"localhost before a name", "GET", "/", host("localhost:80.evil.com"), kHostRefused},
      {"port with a letter", "GET", "/api/config", host("127.0.0.1:8787a"), kHostRefused},
      {"port with a space inside", "GET", "/api/config", host("127.0.0.1:87 87"), kHostRefused},
      {"bracketed v6 before a name", "GET", "/", host("[::1]:8787.evil.com"), kHostRefused},
      {"bracketed v6 with user info", "GET", "/", host("[::1]:8787@evil.com"), kHostRefused},
      {"empty Host", "GET", "/", host(""), kHostRefused},
      {"missing Host", "GET", "/api/config", api({}, false), kHostRefused},
      {"doubled Host", "GET", "/", {{"Host", "127.0.0.1:8787"}, {"Host", "attacker.example"}}, kHostRefused},
      {"doubled Host, both loopback", "GET", "/", {{"Host", "127.0.0.1:8787"}, {"Host", "localhost:8787"}},
       kHostRefused},
      // Origin
      {"own origin", "POST", "/api/env", origin("http://127.0.0.1:8787"), nullptr},
      {"own origin, scheme in capitals", "POST", "/api/env", origin("HTTP://127.0.0.1:8787"), nullptr},
      {"own origin over https", "POST", "/api/env", origin("https://127.0.0.1:8787"), nullptr},
      {"blank Origin is absent", "POST", "/api/env", origin("  "), nullptr},
      {"null origin", "POST", "/api/env", origin("null"), kOriginRefused},
      {"other port", "POST", "/api/env", origin("http://127.0.0.1:9999"), kOriginRefused},
      {"no port", "POST", "/api/env", origin("http://127.0.0.1"), kOriginRefused},
      {"localhost origin for a 127.0.0.1 Host", "POST", "/api/env", origin("http://localhost:8787"),
       kOriginRefused},
      {"other host", "POST", "/api/env", origin("http://attacker.example"), kOriginRefused},
      {"own v6 origin", "POST", "/api/env",
       {{"Host", "[::1]:8787"}, {"Origin", "http://[::1]:8787"}, {"X-KV-CSRF", kToken}}, nullptr},
      {"our address as user info of another host", "POST", "/api/env",
       origin("http://127.0.0.1:8787@attacker.example"), kOriginRefused},
      {"other scheme", "POST", "/api/env", origin("file://127.0.0.1:8787"), kOriginRefused},
      {"no scheme", "POST", "/api/env", origin("127.0.0.1:8787"), kOriginRefused},
      {"origin refused on the page too", "GET", "/", origin("http://attacker.example"), kOriginRefused},
      // Sec-Fetch-Site
      {"same-origin", "GET", "/api/config", site("same-origin"), nullptr},
      {"none (typed address)", "GET", "/api/config", site("none"), nullptr},
      {"same-origin with case and spaces", "GET", "/api/config", site(" Same-Origin "), nullptr},
      {"cross-site", "GET", "/api/config", site("cross-site"), kSiteRefused},
      {"same-site", "GET", "/api/config", site("same-site"), kSiteRefused},
      {"cross-site media", "GET", "/api/packages/p1/files/clips/a.mp4", site("cross-site"), kSiteRefused},
      {"cross-site on the page passes", "GET", "/", site("cross-site"), nullptr},
      // Token
      {"missing token", "GET", "/api/config", api({}, true, false), kTokenRefused},
      {"missing token on a read", "GET", "/api/replays", api({}, true, false), kTokenRefused},
      {"short token", "GET", "/api/config", token(std::string(kToken).substr(1)), kTokenRefused},
      {"long token", "GET", "/api/config", token(std::string(kToken) + "0"), kTokenRefused},
      {"upper-case token", "GET", "/api/config", token(upper), kTokenRefused},
      {"wrong token", "GET", "/api/config", token("ffffffffffffffffffffffffffffffff"), kTokenRefused},
      {"empty token", "GET", "/api/config", token(""), kTokenRefused},
      {"doubled token",
       "GET",
       "/api/config",
       {{"Host", "127.0.0.1:8787"}, {"X-KV-CSRF", kToken}, {"X-KV-CSRF", "wrong"}},
       kTokenRefused},
      {"page needs no token", "GET", "/", api({}, true, false), nullptr},
      // Media opened by the browser without headers
      {"media mp4", "GET", "/api/packages/p1/files/clips/clip_01.mp4", api({}, true, false), nullptr},
      {"media in capitals", "GET", "/api/packages/p1/files/clips/CLIP.MP4", api({}, true, false), nullptr},
      {"media png", "HEAD", "/api/packages/p-1/files/stills/a.png", api({}, true, false), nullptr},
      {"media jpg", "GET", "/api/packages/p_1/files/stills/a.jpg", api({}, true, false), nullptr},
      {"media jpeg", "GET", "/api/packages/p1/files/stills/a.JPEG", api({}, true, false), nullptr},
      {"media md", "GET", "/api/packages/p1/files/dossier.md", api({}, true, false), nullptr},
      {"media csv", "GET", "/api/packages/p1/files/telemetry.csv", api({}, true, false), nullptr},
      {"media json", "GET", "/api/packages/p1/files/protest.json", api({}, true, false), nullptr},
      {"media by POST", "POST", "/api/packages/p1/files/clips/a.mp4", api({}, true, false), kTokenRefused},
      {"media by DELETE", "DELETE", "/api/packages/p1/files/clips/a.mp4", api({}, true, false), kTokenRefused},
      {"other extension", "GET", "/api/packages/p1/files/notes.txt", api({}, true, false), kTokenRefused},
      {"extension not last", "GET", "/api/packages/p1/files/a.mp4.exe", api({}, true, false), kTokenRefused},
      {"no file name", "GET", "/api/packages/p1/files/.mp4x", api({}, true, false), kTokenRefused},
      {"odd package id", "GET", "/api/packages/p.1/files/a.mp4", api({}, true, false), kTokenRefused},
      {"package record itself", "GET", "/api/packages/p1", api({}, true, false), kTokenRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Request req;
    req.method = c.method;
    req.path = c.path;
    for (const auto& h : c.headers) req.headers.push_back(h);
    Response resp;
    auto refusal = checkRequest(req, kToken, resp);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(refusal.has_value()) << refusal->message;
    } else {
      ASSERT_TRUE(refusal.has_value());
      EXPECT_EQ(refusal->status, 403);
      EXPECT_EQ(refusal->message, c.refusal);
    }
    EXPECT_EQ(resp.Header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(resp.Header("X-Frame-Options"), "DENY");
    EXPECT_EQ(resp.Header("Referrer-Policy"), "no-referrer");
  }
}

TEST(Guard, RefusalIsAJSONAnswerAndTheQueryStringCarriesNoToken) {
  testing::TestStudio studio;
  const std::string& tok = studio.server->csrfToken;
  Request req = testing::PageRequest("GET", "/api/config", "");
  req.query.emplace("X-KV-CSRF", tok);
  req.query.emplace("csrf", tok);
  Response r = studio.Do(req);
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, "{\"error\":\"missing or invalid X-KV-CSRF header\"}\n");
  EXPECT_EQ(r.Header("Content-Type"), "application/json");
  EXPECT_EQ(r.Header("Cache-Control"), "no-store");

  Request rebound = testing::PageRequest("GET", "/", tok);
  rebound.headers[0].second = "attacker.example:8787";
  Response page = studio.Do(rebound);
  EXPECT_EQ(page.status, 403);
  EXPECT_EQ(page.body, "{\"error\":\"forbidden Host header\"}\n");
  EXPECT_EQ(page.body.find(tok), std::string::npos);
}

TEST(Guard, TokenFreeMediaPathsCannotClimbToOtherRoutes) {
  testing::TestStudio studio;
  // Passes the media rule without a token, but is cleaned (a redirect,
  // guarded again when followed) before any route sees it.
  Response r = studio.Do(testing::PageRequest("GET", "/api/packages/p1/files/../../../../api/env/x.json", ""));
  EXPECT_EQ(r.status, 301);
  EXPECT_EQ(r.Header("Location"), "/api/env/x.json");
  EXPECT_TRUE(r.body.empty());
}

TEST(Guard, PathsHoldingANulAreRefusedBeforeRouting) {
  testing::TestStudio studio;
  const std::string nul("\0", 1);
  for (const std::string& path : {"/api/packages/p1/files/dossier.md" + nul + ".png", "/api/config" + nul,
                                  "/index.html" + nul + ".js"}) {
    SCOPED_TRACE(path.substr(0, path.find('\0')));
    Response r = studio.Do(testing::PageRequest("GET", path, studio.server->csrfToken));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, "{\"error\":\"invalid request path\"}\n");
  }
  // The cut name passes the media rule without a token; the NUL stops it.
  Response media = studio.Do(testing::PageRequest("GET", "/api/packages/p1/files/dossier.md" + nul + ".png", ""));
  EXPECT_EQ(media.status, 400);
  EXPECT_FALSE(media.file.has_value());
}

TEST(Guard, TokenFreeMediaIsDecidedOnTheFileServed) {
  testsupport::TempDir out("stewdesk-media");
  Config cfg;
  cfg.OutDir = (out / "packages").string();
  testing::TestStudio studio(cfg);
  std::filesystem::path pkg = out / "packages" / "p1";
  std::filesystem::create_directories(pkg);
  { std::ofstream(pkg / "protest.json") << "{}"; }
  { std::ofstream(pkg / "dossier.md") << "dossier"; }
  { std::ofstream(pkg / "notes.txt") << "private"; }
  std::error_code noLinks;
  std::filesystem::create_symlink("notes.txt", pkg / "still.png", noLinks);
  if (!noLinks) std::filesystem::create_symlink("dossier.md", pkg / "other.png", noLinks);

  Response media = studio.Do(testing::PageRequest("GET", "/api/packages/p1/files/dossier.md", ""));
  EXPECT_EQ(media.status, 200);
  ASSERT_TRUE(media.file.has_value());
  if (noLinks) GTEST_SKIP() << "this platform makes no symbolic links";
  Response mediaLink = studio.Do(testing::PageRequest("GET", "/api/packages/p1/files/other.png", ""));
  EXPECT_EQ(mediaLink.status, 200);

  // A media name that resolves to a file of another kind needs the token.
  Response bare = studio.Do(testing::PageRequest("GET", "/api/packages/p1/files/still.png", ""));
  EXPECT_EQ(bare.status, 403);
  EXPECT_EQ(bare.body, "{\"error\":\"missing or invalid X-KV-CSRF header\"}\n");
  EXPECT_FALSE(bare.file.has_value());
  Response withToken =
      studio.Do(testing::PageRequest("GET", "/api/packages/p1/files/still.png", studio.server->csrfToken));
  EXPECT_EQ(withToken.status, 200);
}

TEST(Guard, EmptyExpectedTokenNeverMatches) {
  Request req = testing::PageRequest("GET", "/api/config", "");
  req.headers.emplace_back("X-KV-CSRF", "");
  Response resp;
  auto refusal = checkRequest(req, "", resp);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->message, kTokenRefused);
  EXPECT_FALSE(tokensEqual("", ""));
}

TEST(Guard, HostWithoutPort) {
  const std::pair<const char*, const char*> cases[] = {
      {"127.0.0.1:8787", "127.0.0.1"}, {"[::1]:80", "::1"},     {"::1", "::1"},
      {"LocalHost", "localhost"},      {"[::1]", "::1"},         {"a:b:c", "a:b:c"},
      {"localhost:", "localhost"},     {" x.example:1 ", "x.example"},
      {"127.0.0.1:8787.evil.com", "127.0.0.1:8787.evil.com"},  {"127.0.0.1:8787@evil.com", "127.0.0.1:8787@evil.com"},
      {"[::1]:8787.evil.com", "::1]:8787.evil.com"},           {"[::1]:x", "::1]:x"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(hostWithoutPort(in), want) << in;
}

}  // namespace
}  // namespace stewdesk::localui
