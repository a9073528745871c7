// login and logout end to end: the real binary against the service stand-in.
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/testsupport/cli_test_env.h"
#include "tools/kvservice/fake_service.h"
#include "tools/testsupport/platform.h"

namespace stewdesk::cmd {
namespace {

using testsupport::ReadTestFile;
using testsupport::WriteTestFile;

// Each test gets its own service and cli. The service knows a single code, CODE-1, so a test that
// spends it does not affect the others.
class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without the
    // service.
    ASSERT_TRUE(svc.Start());
    kvservice::Grant g;
    // Only code and token are set. The other fields keep the defaults of Grant, which show up in
    // the expected login output, such as the label.
    g.code = "CODE-1";
    g.token = "tok-secret-1";
    svc.AddGrant(g);
  }
  kvservice::FakeService svc;
  CliEnv cli;
};

TEST_F(LoginTest, RefusedBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Each case stops at a different check of the command. The last one also covers the spelling
  // with a single dash and an equals sign.
  const std::vector<Case> cases = {
      {{"login", "--env", "prod"},
       "ERROR: invalid --env \"prod\" (expected one of: alpha, beta, gamma, secure, staging, members)\n"},
      {{"login"}, "ERROR: --worker-url and --code are required\n"},
      {{"login", "--worker-url", "http://example.com", "--code", "CODE-1"},
       "ERROR: worker URL \"http://example.com\" must use https://\n"},
      {{"logout", "-env=nope"},
       "ERROR: invalid --env \"nope\" (expected one of: alpha, beta, gamma, secure, staging, members)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    auto r = cli.Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_TRUE(svc.Requests().empty());
  EXPECT_FALSE(std::filesystem::exists(cli.SessionPath()));
}

// A session file that cannot be written is found out before the one-time
// code is spent: the code still works afterwards.
TEST_F(LoginTest, UnwritableSessionFileKeepsTheCode) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "a-folder");
  WriteTestFile(dir / "plain-file", "x");
  struct Case {
    std::string sessionFile;
    std::string err;
  };
  // Two ways to fail: the target is itself a folder, or its parent is a plain file, so the folder
  // for it cannot be made.
  const Case cases[] = {
      {(dir / "a-folder").string(), "ERROR: session file " + (dir / "a-folder").string() + " is a folder\n"},
      {(dir / "plain-file" / "session.json").string(),
       "ERROR: mkdir " + (dir / "plain-file").string() + ": not a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sessionFile);
    auto r = cli.Run({"login", "--worker-url", svc.URL(), "--code", "CODE-1", "--session-file", c.sessionFile});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_TRUE(svc.Requests().empty());
  // The check for writability must not leave a trial file behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "a-folder"));

  // The same code now works, which proves the failed runs did not spend it. The folder "new" does
  // not exist yet, so login has to create it.
  auto ok = cli.Run({"login", "--worker-url", svc.URL(), "--code", "CODE-1", "--session-file",
                     (dir / "new" / "session.json").string()});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "new" / "session.json"));
}

TEST_F(LoginTest, LoginSavesSessionAndLogoutRevokesIt) {
  // The slash after the address and the spaces around the code must be gone from what is saved and
  // sent: the session holds svc.URL() as it is, and the request body holds CODE-1.
  auto r = cli.Run({"login", "--worker-url", svc.URL() + "/", "--code", " CODE-1 "});
  ASSERT_EQ(r.status, 0) << r.err;
  // The top level keys are in ascending order, but those inside quotas keep an order of their own,
  // in pairs of max and used.
  EXPECT_EQ(r.out,
            "{\n  \"allowed_envs\": null,\n  \"expires_at\": 1893456000000,\n  \"korvane_env\": \"members\",\n"
            "  \"label\": \"Test Driver\",\n  \"ok\": true,\n  \"quotas\": {\n    \"max_protests\": 20,\n"
            "    \"used_protests\": 0,\n    \"max_prechecks\": 10,\n    \"used_prechecks\": 0,\n"
            "    \"max_upload_bytes\": 2147483648,\n    \"used_upload_bytes\": 0,\n    \"max_setups\": 50,\n"
            "    \"used_setups\": 0\n  },\n  \"token_id\": \"tok_test\"\n}\n");
  // The token belongs in the session file alone, so neither output stream may contain it.
  EXPECT_EQ(r.out.find("tok-secret-1"), std::string::npos);
  EXPECT_EQ(r.err.find("tok-secret-1"), std::string::npos);
  std::string session = ReadTestFile(cli.SessionPath());
  EXPECT_NE(session.find("\"worker_url\": \"" + svc.URL() + "\""), std::string::npos) << session;
  EXPECT_NE(session.find("\"token\": \"tok-secret-1\""), std::string::npos);
  EXPECT_EQ(testsupport::FileModeOr(cli.SessionPath(), 0600), 0600u);

  auto reqs = svc.Requests();
  // Exactly two requests, in this order: the environment is checked before the code is redeemed.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, "/api/version");
  EXPECT_EQ(reqs[1].path, "/api/auth/redeem");
  EXPECT_EQ(reqs[1].body, R"({"code":"CODE-1"})");
  // Neither request may carry a token, since login has none to send yet.
  for (const auto& q : reqs) EXPECT_FALSE(q.HasHeader("Authorization"));

  // Signed in at an address that is not the profile's: `env` shows the
  // session and the address it is for; `setups` says how to use it.
  r = cli.Run({"env"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto members = nlohmann::json::parse(r.out)["profiles"]["members"];
  EXPECT_EQ(members["authenticated"], true) << r.out;
  EXPECT_EQ(members["session_worker_url"], svc.URL());
  // Login saves the address in the session only. The profile's own address stays empty, which is
  // what makes the next command fail.
  EXPECT_EQ(members["worker_url"], "");
  r = cli.Run({"setups", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: not signed in to members at \"https://protests.stewdesk.app\": the saved session is for \"" +
                       svc.URL() + "\"; pass --worker-url " + svc.URL() +
                       ", or save it with `stewdesk env set members --worker-url " + svc.URL() + "`\n");
  // Once the address is saved, the existing session fits it and `setups` works without a new
  // login.
  ASSERT_EQ(cli.Run({"env", "set", "members", "--worker-url", svc.URL()}).status, 0);
  EXPECT_EQ(cli.Run({"setups", "list"}).status, 0);
  r = cli.Run({"env"});
  EXPECT_NE(r.out.find("\"members\": {\n      \"authenticated\": true"), std::string::npos) << r.out;

  // Drops the requests made so far, so that those found below come from logout alone.
  svc.ClearRequests();
  r = cli.Run({"logout"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Signed out of members and cleared saved session.\n");
  reqs = svc.RequestsTo("/api/auth/logout");
  ASSERT_EQ(reqs.size(), 1u);
  // The token is read back from the session file, so this also shows that login stored it in a
  // form logout can use.
  EXPECT_EQ(reqs[0].Header("Authorization"), "Bearer tok-secret-1");
  EXPECT_EQ(reqs[0].body, "{}");
  EXPECT_FALSE(std::filesystem::exists(cli.SessionPath()));

  // Signed out already: the same line, no request.
  svc.ClearRequests();
  r = cli.Run({"logout"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Signed out of members and cleared saved session.\n");
  // With the file gone there is no token to revoke, and a missing file does not count as an error.
  EXPECT_TRUE(svc.Requests().empty());
}

TEST_F(LoginTest, EnvironmentMismatchKeepsOldSession) {
  // The service now says it serves members only, so a login for beta has to fail at the
  // environment check.
  svc.SetEnvs("members", {"members"});
  std::filesystem::create_directories(cli.ConfigDir());
  // Both files get old content because the two failures below aim at different ones: the first at
  // beta's, the second at the default.
  WriteTestFile(cli.SessionPath("beta"), "{\"token\":\"old\"}");
  WriteTestFile(cli.SessionPath(), "{\"token\":\"old\"}");
  auto r = cli.Run({"login", "--env", "beta", "--worker-url", svc.URL(), "--code", "CODE-1",
                    "--session-file", cli.SessionPath("beta")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: environment mismatch: worker at " + svc.URL() + " serves [members], does not serve \"beta\"\n");
  EXPECT_EQ(ReadTestFile(cli.SessionPath("beta")), "{\"token\":\"old\"}");
  // The mismatch is found before the code is sent, so CODE-1 is still unspent.
  EXPECT_TRUE(svc.RequestsTo("/api/auth/redeem").empty());

  // This login passes the environment check and fails at the redeem step. The session is written
  // only after a successful redeem, so the old file stays.
  r = cli.Run({"login", "--worker-url", svc.URL(), "--code", "WRONG"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: HTTP 401 (invalid_code): invalid or expired verification code\n");
  EXPECT_EQ(ReadTestFile(cli.SessionPath()), "{\"token\":\"old\"}");
}

TEST_F(LoginTest, LogoutClearsWhatItCannotUse) {
  std::filesystem::create_directories(cli.ConfigDir());
  // The service is gone: the file is cleared all the same.
  int deadPort = 0;
  {
    kvservice::FakeService gone;
    ASSERT_TRUE(gone.Start());
    // The port is read while the service runs. The service is destroyed at the end of this block,
    // so logout later calls an address where it no longer answers.
    deadPort = gone.Port();
  }
  WriteTestFile(cli.SessionPath(),
                R"({"worker_url":"http://127.0.0.1:)" + std::to_string(deadPort) + R"(","token":"t"})");
  auto r = cli.Run({"logout"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(cli.SessionPath()));

  // An unreadable file gives a warning and is cleared.
  std::string custom = (std::filesystem::path(cli.Home()) / "my-session.json").string();
  // The home folder may not exist yet, and the file is placed directly in it.
  std::filesystem::create_directories(cli.Home());
  WriteTestFile(custom, "{broken");
  // The file given by flag is cleared in place of gamma's own, while the message still names the
  // environment, in lower case.
  r = cli.Run({"logout", "--env", "Gamma", "--session-file", custom});
  EXPECT_EQ(r.status, 0);
  // Only the start and end of the warning are compared; the reason between the brackets is left
  // open.
  EXPECT_TRUE(r.err.starts_with("warning: could not read saved session (")) << r.err;
  EXPECT_TRUE(r.err.ends_with("); clearing local session anyway\n")) << r.err;
  EXPECT_EQ(r.out, "Signed out of gamma and cleared saved session.\n");
  EXPECT_FALSE(std::filesystem::exists(custom));
}

}  // namespace
}  // namespace stewdesk::cmd
