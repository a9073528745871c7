/*
 * Checks the route table, the choice of a route, path cleaning, the start of the server and its
 * shutdown action. Some tests call findRoute and cleanURLPath directly, which shows the chosen
 * pattern and its parameters. The others send requests through a TestStudio and look at the
 * finished answer, so the guard and the handlers take part as well.
 */
#include "internal/localui/server.h"

#include <gtest/gtest.h>

#include <set>

#include "internal/localui/handlers.h"
#include "internal/localui/router.h"
#include "tools/testsupport/test_server.h"
#include "tools/testsupport/fake_client.h"

namespace stewdesk::localui {
namespace {

using testing::BodyJSON;
using testing::TestStudio;

TEST(RouteTable, EveryRouteOnceAndNoneAnswers501) {
  std::vector<Route> routes = studioRoutes();
  // A fixed count, so adding or removing a route means changing this number too.
  EXPECT_EQ(routes.size(), 44u);
  std::set<std::string> seen;
  for (const auto& r : routes) {
    // insert reports false in second when the same method and pattern are already there, which
    // makes a duplicate row fail.
    EXPECT_TRUE(seen.insert(std::string(r.method) + " " + std::string(r.pattern)).second) << r.pattern;
  }
  Config cfg;
  cfg.NewKVSDK = [] { return std::make_unique<testsupport::FakeClient>(); };
  TestStudio studio(std::move(cfg));
  for (const auto& r : routes) {
    std::string path(r.pattern);
    // The update routes would reach the built-in service address and the
    // shutdown route is refused without an action; both answer elsewhere.
    if (path.starts_with("/api/update/") || path == "/api/shutdown") continue;
    // Puts real values in place of the wildcards: "/api/setups/cloud/{id}/shares/{shareId}"
    // becomes "/api/setups/cloud/x/shares/s". Each name occurs at most once in a pattern, so one
    // replacement is enough.
    for (auto [from, to] : {std::pair{"{id}", "x"}, std::pair{"{shareId}", "s"}}) {
      if (auto at = path.find(from); at != std::string::npos) path.replace(at, std::string_view(from).size(), to);
    }
    if (path.ends_with("/files/")) path += "a.mp4";
    SCOPED_TRACE(std::string(r.method) + " " + path);
    // Only 501 fails here. The made-up ids and empty requests may well be answered with another
    // error.
    EXPECT_NE(studio.Do(std::string(r.method), path).status, 501);
  }
}

TEST(Router, MatchesPatternsAndAnswersFrameworkErrors) {
  struct Case {
    const char* method;
    const char* path;
    int status;          // 0 = routed
    const char* routed;  // pattern expected
    const char* allow;
  };
  // The rows cover both outcomes, including paths that only the page route "/" matches: GET is
  // routed there, while POST to "/api/shutdown/extra" gets 405 with that route's methods. The
  // Allow texts are in alphabetical order because findRoute collects them in a sorted set.
  const Case cases[] = {
      {"GET", "/api/packages/abc", 0, "/api/packages/{id}", ""},
      {"DELETE", "/api/packages/abc", 0, "/api/packages/{id}", ""},
      {"GET", "/api/packages/abc/files/clips/a.mp4", 0, "/api/packages/{id}/files/", ""},
      {"GET", "/api/packages/abc/submit-progress", 0, "/api/packages/{id}/submit-progress", ""},
      {"HEAD", "/api/config", 0, "/api/config", ""},
      {"GET", "/api/shutdown", 0, "/", ""},  // a GET route of its own is missing: the page route
      {"GET", "/no/such/page", 0, "/", ""},
      {"PUT", "/api/config", 405, nullptr, "GET, HEAD"},
      {"GET", "/api/render/abort", 0, "/", ""},
      {"PATCH", "/api/packages/abc", 405, nullptr, "DELETE, GET, HEAD"},
      {"POST", "/api/shutdown/extra", 405, nullptr, "GET, HEAD"},
  };
  std::vector<Route> routes = studioRoutes();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    RouteMatch m = findRoute(routes, c.method, c.path);
    if (c.status == 0) {
      // ASSERT and not EXPECT, as the next line reads through the pointer.
      ASSERT_NE(m.route, nullptr);
      EXPECT_EQ(m.route->pattern, c.routed);
    } else {
      EXPECT_EQ(m.route, nullptr);
      EXPECT_EQ(m.status, c.status);
      EXPECT_EQ(m.allow, c.allow);
    }
  }
  RouteMatch files = findRoute(routes, "GET", "/api/packages/p1/files/stills/s 1.png");
  EXPECT_EQ(files.params["id"], "p1");
  // The rest of the path arrives as one piece, with its inner "/" and its space unchanged.
  EXPECT_EQ(files.params["*"], "stills/s 1.png");
  RouteMatch share = findRoute(routes, "DELETE", "/api/setups/cloud/f9/shares/sh2");
  EXPECT_EQ(share.params["id"], "f9");
  EXPECT_EQ(share.params["shareId"], "sh2");
}

TEST(Router, FrameworkAnswersArePlainText) {
  TestStudio studio;
  Response notAllowed = studio.Do("PUT", "/api/config");
  EXPECT_EQ(notAllowed.status, 405);
  EXPECT_EQ(notAllowed.Header("Allow"), "GET, HEAD");
  EXPECT_EQ(notAllowed.Header("Content-Type"), "text/plain; charset=utf-8");
  // findRoute gives this path to the "/" route, so the 404 is the page handler's answer and not
  // the router's.
  Response missing = studio.Do("GET", "/nothing.js");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "404 page not found\n");
  // The redirect comes before routing, so it does not depend on what "/index.html" answers.
  Response unclean = studio.Do("GET", "/a/../index.html");
  EXPECT_EQ(unclean.status, 301);
  EXPECT_EQ(unclean.Header("Location"), "/index.html");
}

TEST(CleanURLPath, ResolvesDotsAndSlashes) {
  // In "/a/../../b" the first ".." removes "a" and the second finds nothing left to remove, which
  // leaves "/b".
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/"}, {"/a/b", "/a/b"}, {"/a//b/", "/a/b/"}, {"/a/./b", "/a/b"}, {"/a/../../b", "/b"}, {"/a/..", "/"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(cleanURLPath(in), want) << in;
}

TEST(NewServer, TokenIsFreshHexAndARandomFailureStopsTheStart) {
  TestStudio a, b;
  EXPECT_EQ(a.server->csrfToken.size(), 32u);
  EXPECT_EQ(a.server->csrfToken.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Two servers made in the same process must differ, so the token can't be a constant or made
  // once and shared.
  EXPECT_NE(a.server->csrfToken, b.server->csrfToken);

  Config cfg;
  // applyDefaults keeps a source that is already set, so this failure reaches randomCSRFToken,
  // which puts its own text in front of the message.
  cfg.RandomBytes = [](std::span<unsigned char>) -> base::Status { return base::Fail("no entropy"); };
  auto s = NewServer(std::move(cfg));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "could not make the request token: no entropy");
}

TEST(Shutdown, AnswersTwiceAndActsOnce) {
  // Atomic because the action may run on another thread than the test's; the waiting below allows
  // for that.
  std::atomic<int> calls{0};
  Config cfg;
  cfg.OnShutdown = [&calls] { ++calls; };
  TestStudio studio(std::move(cfg));
  for (int i = 0; i < 2; ++i) {
    Response r = studio.Do("POST", "/api/shutdown");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"ok\":true,\"shutting_down\":true}\n");
  }
  // Waits up to 100 times 20 ms, about 2 seconds, for the first call. The further 200 ms give a
  // wrong second call time to show up before the count is checked.
  for (int i = 0; i < 100 && calls == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(calls, 1);

  // Without an OnShutdown action the request still succeeds, but the answer says that nothing is
  // shutting down.
  TestStudio refusing;
  EXPECT_EQ(refusing.Do("POST", "/api/shutdown").body, "{\"ok\":true,\"shutting_down\":false}\n");
}

}  // namespace
}  // namespace stewdesk::localui
