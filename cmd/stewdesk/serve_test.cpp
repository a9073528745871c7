// The real `stewdesk serve` over a real socket: start, page, guard,
// shutdown by the page and by Ctrl-C, listen errors.
#include <signal.h>

#include <gtest/gtest.h>

#include "cmd/stewdesk/serve_test_env.h"

namespace stewdesk::cmd {
namespace {

using std::chrono::seconds;

TEST(ServeE2E, ServesThePageAndTheAPIAndQuitsWhenAsked) {
  CliEnv env;
  ServeProcess serve(env);
  ASSERT_FALSE(serve.URL().empty());
  EXPECT_TRUE(serve.FirstLine().starts_with("stewdesk Studio [members] listening at http://127.0.0.1:"));

  auto page = testsupport::Fetch("GET", serve.URL() + "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.Header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.body.find("__CSRF_TOKEN__"), std::string::npos);
  const std::string token = serve.Token();

  auto refused = testsupport::Fetch("GET", serve.URL() + "/api/config");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, "{\"error\":\"missing or invalid X-KV-CSRF header\"}\n");
  auto foreign = testsupport::Fetch("GET", serve.URL() + "/", {"Host: attacker.example:80"});
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(foreign.body, "{\"error\":\"forbidden Host header\"}\n");

  auto config = serve.Call("GET", "/api/config");
  EXPECT_EQ(config.status, 200);
  EXPECT_EQ(config.Header("content-type"), "application/json");
  EXPECT_EQ(config.Header("cache-control"), "no-store");
  EXPECT_NE(config.body.find("\"korvane_env\":\"members\""), std::string::npos) << config.body;

  auto head = testsupport::Fetch("HEAD", serve.URL() + "/api/config", {"X-KV-CSRF: " + token});
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());

  auto bye = serve.Call("POST", "/api/shutdown", "{}");
  EXPECT_EQ(bye.body, "{\"ok\":true,\"shutting_down\":true}\n");
  auto status = serve.Process().Wait(seconds(10));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0) << serve.Process().Err();
  EXPECT_NE(serve.Process().Out().find("stewdesk Studio shutting down by user request...\n"), std::string::npos);
  // The token is never printed.
  EXPECT_EQ(serve.Process().Out().find(token), std::string::npos);
  EXPECT_EQ(serve.Process().Err().find(token), std::string::npos);
}

TEST(ServeE2E, InterruptStopsCleanly) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    CliEnv env;
    ServeProcess serve(env);
    ASSERT_FALSE(serve.URL().empty());
    EXPECT_EQ(serve.Call("GET", "/api/config").status, 200);
    serve.Process().Signal(sig);
    auto status = serve.Process().Wait(seconds(10));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << serve.Process().Err();
  }
}

TEST(ServeE2E, ListenAddressRules) {
  CliEnv env;
  ServeProcess first(env);
  ASSERT_FALSE(first.URL().empty());
  std::string hostPort = first.URL().substr(std::string("http://").size());
  std::string port = hostPort.substr(hostPort.rfind(':') + 1);

  struct Case {
    std::string addr;
    std::string err;  // expected on standard error
  };
  const Case cases[] = {
      {hostPort, "ERROR: listen tcp " + hostPort + ": address already in use or not available\n"},
      {":" + port, "ERROR: listen tcp 127.0.0.1:" + port + ": address already in use or not available\n"},
      {"0.0.0.0:0",
       "ERROR: listen address \"0.0.0.0:0\" is not a loopback address: the Studio listens only on 127.0.0.1, "
       "localhost or ::1\n"},
      {"192.168.1.5:8787",
       "ERROR: listen address \"192.168.1.5:8787\" is not a loopback address: the Studio listens only on "
       "127.0.0.1, localhost or ::1\n"},
      {"127.0.0.1", "ERROR: invalid listen address \"127.0.0.1\" (expected host:port)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addr);
    auto r = env.Run({"serve", "--open=false", "--addr", c.addr});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace stewdesk::cmd
