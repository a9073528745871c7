// The real `stewdesk serve` over a real socket: start, page, guard,
// shutdown by the page and by Ctrl-C, listen errors.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "tools/testsupport/serve_test_env.h"
#include "tools/kvservice/fake_service.h"

namespace stewdesk::cmd {
namespace {

using std::chrono::seconds;

// Runs the built program as a child process, reads the address it prints first and sends HTTP
// requests to that address. Each test makes its own CliEnv, whose folder holds the profile and
// session files; a server started on it works with those files. Tests assert that URL() is not
// empty before they build requests from it. A server is ended by the shutdown call or by a signal,
// and Wait comes before the checks of its output, so that text printed during shutdown is covered
// too.
TEST(ServeE2E, ServesThePageAndTheAPIAndQuitsWhenAsked) {
  CliEnv env;
  ServeProcess serve(env);
  ASSERT_FALSE(serve.URL().empty());
  EXPECT_TRUE(serve.FirstLine().starts_with("stewdesk Studio [members] listening at http://127.0.0.1:"));

  // The page is fetched without a token because it is where a client gets one.
  auto page = testsupport::Fetch("GET", serve.URL() + "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.Header("content-type"), "text/html; charset=utf-8");
  // A placeholder left in the HTML would mean that the page was sent without the token of this
  // run.
  EXPECT_EQ(page.body.find("__CSRF_TOKEN__"), std::string::npos);
  const std::string token = serve.Token();

  // Plain Fetch adds no X-KV-CSRF header, so the API refuses it although the Host is right.
  auto refused = testsupport::Fetch("GET", serve.URL() + "/api/config");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, "{\"error\":\"missing or invalid X-KV-CSRF header\"}\n");
  // The request reaches the same socket, but under a foreign Host name. Even the page, which needs
  // no token, is refused then.
  auto foreign = testsupport::Fetch("GET", serve.URL() + "/", {"Host: attacker.example:80"});
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(foreign.body, "{\"error\":\"forbidden Host header\"}\n");

  auto config = serve.Call("GET", "/api/config");
  EXPECT_EQ(config.status, 200);
  EXPECT_EQ(config.Header("content-type"), "application/json");
  EXPECT_EQ(config.Header("cache-control"), "no-store");
  EXPECT_NE(config.body.find("\"korvane_env\":\"members\""), std::string::npos) << config.body;

  // HEAD passes the same token check as GET, so the header is added by hand. The status matches
  // the GET above and the body stays empty.
  auto head = testsupport::Fetch("HEAD", serve.URL() + "/api/config", {"X-KV-CSRF: " + token});
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());

  // The answer has to arrive complete before the process ends, so shutdown may not cut off the
  // request that asked for it.
  auto bye = serve.Call("POST", "/api/shutdown", "{}");
  EXPECT_EQ(bye.body, "{\"ok\":true,\"shutting_down\":true}\n");
  auto status = serve.Process().Wait(seconds(10));
  // No value means that the process was still running after ten seconds; stopping here keeps the
  // next line from dereferencing an empty optional.
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0) << serve.Process().Err();
  EXPECT_NE(serve.Process().Out().find("stewdesk Studio shutting down by user request...\n"), std::string::npos);
  // The token is never printed.
  EXPECT_EQ(serve.Process().Out().find(token), std::string::npos);
  EXPECT_EQ(serve.Process().Err().find(token), std::string::npos);
}

// Both signals must end in exit status 0, not in death by the signal. A signal ends the server, so
// each case starts a new one.
TEST(ServeE2E, InterruptStopsCleanly) {
  // Also right after the address is printed, before a request was served.
  for (auto [sig, requestFirst] : {std::pair{SIGINT, true}, std::pair{SIGTERM, true}, std::pair{SIGINT, false}}) {
    SCOPED_TRACE(sig);
    CliEnv env;
    ServeProcess serve(env);
    ASSERT_FALSE(serve.URL().empty());
    if (requestFirst) {
      EXPECT_EQ(serve.Call("GET", "/api/config").status, 200);
    }
    serve.Process().Signal(sig);
    auto status = serve.Process().Wait(seconds(10));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << serve.Process().Err();
  }
}

// The change holds for the run only; the file stays as it is.
TEST(ServeE2E, BrokenProfilesWarnAndAreNeverOverwritten) {
  CliEnv env;
  std::filesystem::create_directories(env.ConfigDir());
  // The text stops after a comma with no closing brace, so it cannot be parsed as JSON.
  testsupport::WriteTestFile(env.ProfilesPath(), "{\"active\": \"beta\",");
  ServeProcess serve(env, {"--replay-dir", env.Dir()});
  ASSERT_FALSE(serve.URL().empty());
  // The switch to alpha succeeds with 200, and the body reports the skipped save as a warning
  // instead of an error.
  auto change = serve.Call("POST", "/api/env", "{\"env\": \"alpha\"}");
  EXPECT_EQ(change.status, 200);
  EXPECT_NE(change.body.find("\"save_warning\""), std::string::npos) << change.body;
  EXPECT_EQ(testsupport::ReadTestFile(env.ProfilesPath()), "{\"active\": \"beta\",");
  serve.Process().Signal(SIGTERM);
  ASSERT_TRUE(serve.Process().Wait(seconds(10)).has_value());
  // Nothing may come before the warning on standard error; the parser's own words after the colon
  // are left open.
  EXPECT_TRUE(serve.Process().Err().starts_with("warning: could not load profiles (" + env.ProfilesPath() + "): "))
      << serve.Process().Err();
}

TEST(ServeE2E, ListenAddressRules) {
  CliEnv env;
  // This server stays up through the loop below and keeps its port occupied, which the first two
  // cases need.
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
    // An empty standard output shows that no listening address was announced before the failure.
    EXPECT_EQ(r.out, "");
  }
}

TEST(ServeE2E, SignInAndOutThroughTheStudio) {
  // The service starts before the Studio because its URL is passed on the Studio's command line.
  kvservice::FakeService svc;
  ASSERT_TRUE(svc.Start());
  kvservice::Grant grant;
  grant.code = "DEMO-CODE";
  grant.token = "tok-secret-e2e";
  svc.AddGrant(grant);
  CliEnv env;
  ServeProcess serve(env, {"--worker-url", svc.URL()});
  ASSERT_FALSE(serve.URL().empty());

  auto before = nlohmann::json::parse(serve.Call("GET", "/api/auth/status").body);
  EXPECT_EQ(before["authenticated"], false);
  EXPECT_EQ(before["worker_url"], svc.URL());

  auto redeem = serve.Call("POST", "/api/auth/redeem",
                           nlohmann::json{{"worker_url", svc.URL()}, {"code", "DEMO-CODE"}}.dump());
  ASSERT_EQ(redeem.status, 200) << redeem.body;
  // The Studio trades the code for the token itself; the token may not come back in the answer to
  // the page.
  EXPECT_EQ(redeem.body.find("tok-secret-e2e"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(env.SessionPath()));

  auto verified = serve.Call("GET", "/api/auth/status?verify=1");
  EXPECT_EQ(nlohmann::json::parse(verified.body)["authenticated"], true) << verified.body;
  auto me = svc.RequestsTo("/api/auth/me");
  // Exactly one request shows that verify=1 asks the service, while the plain status call before
  // it did not.
  ASSERT_EQ(me.size(), 1u);
  EXPECT_EQ(me[0].Header("Authorization"), "Bearer tok-secret-e2e");
  auto config = nlohmann::json::parse(serve.Call("GET", "/api/config").body);
  EXPECT_EQ(config["authenticated"], true);

  auto out = serve.Call("POST", "/api/auth/logout", "{}");
  EXPECT_EQ(out.body, "{\"ok\":true,\"authenticated\":false,\"session_worker_url\":\"\",\"session_matches\":false}\n");
  // Logout removes the local session file and also tells the service, once.
  EXPECT_FALSE(std::filesystem::exists(env.SessionPath()));
  EXPECT_EQ(svc.RequestsTo("/api/auth/logout").size(), 1u);

  serve.Process().Signal(SIGINT);
  ASSERT_TRUE(serve.Process().Wait(seconds(10)).has_value());
  EXPECT_EQ(serve.Process().Out().find("tok-secret-e2e"), std::string::npos);
  EXPECT_EQ(serve.Process().Err().find("tok-secret-e2e"), std::string::npos);
}

TEST(ServeE2E, DefaultCommandFreshTokenAndNoDemoReplayFolder) {
  CliEnv env;
  // Options without a command start the Studio; a working folder with
  // data/replays (and no replay folder of the profile) is not served: a
  // user's Studio shows the profile's folder only.
  std::filesystem::path work = std::filesystem::path(env.Dir()) / "work";
  std::filesystem::create_directories(work / "data" / "replays");
  testsupport::WriteTestFile(work / "data" / "replays" / "1000001_demo.rpy", "x");
  // Port 0 lets the system choose a free port, so the real one has to be read from the printed
  // line.
  std::vector<std::string> argv = {STEWDESK_BINARY, "--open=false", "--addr", ":0"};
  testsupport::Child child(argv, env.Options({}, work.string()));
  auto line = child.ReadLine(seconds(20));
  ASSERT_TRUE(line.has_value()) << child.Err();
  EXPECT_TRUE(line->starts_with("stewdesk Studio [members] listening at http://127.0.0.1:")) << *line;
  std::string url = line->substr(line->find("http://"));
  std::string tokenA;
  {
    auto page = testsupport::Fetch("GET", url + "/");
    std::smatch m;
    // The match points into page.body, so the token is copied to tokenA before both go away at the
    // end of the block.
    ASSERT_TRUE(std::regex_search(page.body, m, std::regex(R"re(content="([0-9a-f]{32})")re")));
    tokenA = m[1];
  }
  auto list = testsupport::Fetch("GET", url + "/api/replays", {"X-KV-CSRF: " + tokenA});
  // Without a replay folder in the profile the list is null; the file in the working folder must
  // not show up.
  EXPECT_TRUE(nlohmann::json::parse(list.body)["replays"].is_null()) << list.body;
  child.Signal(SIGTERM);
  ASSERT_TRUE(child.Wait(seconds(10)).has_value());

  // The second run uses the same configuration folder, so a different token shows that it is not
  // kept between runs.
  ServeProcess second(env);
  EXPECT_NE(second.Token(), tokenA);
}

}  // namespace
}  // namespace stewdesk::cmd
