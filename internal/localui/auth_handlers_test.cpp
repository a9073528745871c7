/*
 * Checks which service address and token the Studio settles on, and how its redeem, status and
 * logout endpoints behave when sign-in works, fails or goes stale. The table test calls
 * resolveAuth directly; the endpoint tests send requests through TestStudio to a fake service
 * running beside it. What links the steps is the session file at the active profile's SessionPath:
 * redeem writes it, status reads it, and logout or a failed verification removes it. The tests
 * therefore look at the file as well as at the answers.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/localui/env_state.h"
#include "tools/testsupport/test_server.h"
#include "internal/serviceclient/session.h"
#include "tools/kvservice/fake_service.h"

namespace stewdesk::localui {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::BodyJSON;
using testing::TestStudio;

// Compared word for word, both as the error of resolveAuth and as the body of a status answer, so
// a new wording has to change here too.
constexpr const char* kMismatch =
    "worker_url does not match active verified session; sign out before switching servers";

// Writes the session file directly, without a redeem, so that a test can hold a session for any
// origin. The return type has to stay void because ASSERT_TRUE returns from the function it stands
// in.
void saveSession(const Server& s, const std::string& url, const std::string& token) {
  serviceclient::Session session;
  session.WorkerURL = url;
  session.Token = token;
  session.TokenID = "tok_saved";
  session.Label = "Saved";
  session.MaxProtests = 7;
  ASSERT_TRUE(serviceclient::SaveSession(activeProfile(s).SessionPath, session));
}

// The address is the active environment's (or the one the page asks for),
// and a token goes with it only when it belongs to that origin: a session
// issued by another server is reported, not used.
TEST(ResolveAuth, TokenOnlyForItsOwnOrigin) {
  // A row expects either an address with its token or an error; a null address selects the error
  // branch of the loop.
  struct Case {
    const char* name;
    const char* session;  // origin of a saved session with token "T-session", or nullptr
    Config cfg;
    std::map<std::string, std::string> vars;
    const char* requested;
    const char* address;  // nullptr: an error is expected
    const char* token;
    const char* error;
    bool sessionMatches = false;
  };
  // Fills in just the address and the token, leaving the other settings at their defaults.
  auto cfgWith = [](const char* url, const char* token) {
    Config c;
    c.WorkerURL = url;
    c.Token = token;
    return c;
  };
  const Config svc = cfgWith("https://svc.example", "");
  const std::vector<Case> cases = {
      {"nothing at all", nullptr, {}, {}, "", "https://protests.stewdesk.app", "", nullptr},
      {"session", "https://svc.example", svc, {}, "", "https://svc.example", "T-session", nullptr, true},
      {"session, same origin with a path", "https://svc.example", svc, {}, "https://SVC.example/api/",
       "https://SVC.example/api", "T-session", nullptr, true},
      {"session, other origin", "https://svc.example", svc, {}, "https://other.example", nullptr, nullptr, kMismatch},
      {"session, other port", "https://svc.example", svc, {}, "https://svc.example:444", nullptr, nullptr, kMismatch},
      {"session of another server than the environment's", "https://old.example", svc, {}, "",
       "https://svc.example", "", nullptr},
      {"the page asks for the session's server, not the environment's", "https://old.example", svc, {},
       "https://old.example", "https://old.example", "", nullptr, true},
      {"no token, any acceptable address", nullptr, {}, {}, "https://other.example/", "https://other.example", "",
       nullptr},
      {"refused address", nullptr, {}, {}, "ftp://other.example", nullptr, nullptr,
       "worker URL \"ftp://other.example\" must use https://"},
      {"plain http to a foreign host", nullptr, {}, {}, "http://other.example", nullptr, nullptr,
       "worker URL \"http://other.example\" must use https://"},
      {"command-line token on its address", nullptr, cfgWith("https://cli.example", "T-cli"), {}, "",
       "https://cli.example", "T-cli", nullptr},
      {"command-line token, request elsewhere", nullptr, cfgWith("https://cli.example", "T-cli"), {},
       "https://other.example", nullptr, nullptr, kMismatch},
      {"variables on the same origin", nullptr, {},
       {{"STEWDESK_WORKER_URL", "https://env.example"}, {"STEWDESK_TOKEN", " T-env "}}, "", "https://env.example",
       "T-env", nullptr},
      {"session wins over variables", "https://env.example", {},
       {{"STEWDESK_WORKER_URL", "https://env.example"}, {"STEWDESK_TOKEN", "T-env"}}, "", "https://env.example",
       "T-session", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStudio studio(c.cfg, c.vars);
    // Saved after the Studio is built, because the path comes from its active profile; resolveAuth
    // must notice a session that appears this late.
    if (c.session) saveSession(*studio.server, c.session, "T-session");
    auto got = resolveAuth(*studio.server, c.requested);
    // Error rows end in this branch: their token is null and must not reach the string comparison
    // below.
    if (!c.address) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->address, c.address);
    EXPECT_EQ(got->token, c.token);
    // The session's address is reported even when its token was held back, which lets the page say
    // where the user is signed in.
    EXPECT_EQ(got->sessionURL, c.session ? c.session : "");
    EXPECT_EQ(got->sessionMatches, c.sessionMatches);
  }
}

// The Studio signed in to the service stand-in.
struct SignInFixture {
  // Declared before the Studio and so destroyed after it: the service outlives its client.
  kvservice::FakeService svc;
  // A pointer, because the Studio's configuration needs an address that is known only once the
  // service has started.
  std::unique_ptr<TestStudio> studio;

  // The service starts first, then its URL goes into the configuration. EXPECT_TRUE is used since
  // ASSERT_TRUE cannot return from a constructor.
  SignInFixture() {
    EXPECT_TRUE(svc.Start());
    kvservice::Grant g;
    g.code = "CODE-1";
    g.token = "very-secret-token";
    svc.AddGrant(g);
    Config cfg;
    cfg.WorkerURL = svc.URL();
    studio = std::make_unique<TestStudio>(std::move(cfg));
  }
  std::string sessionPath() const { return activeProfile(*studio->server).SessionPath; }
  // Names the fixture's own service as worker_url, so a sign-in to another service has to build
  // its own body.
  Response redeem(const std::string& code) {
    return studio->Do("POST", "/api/auth/redeem", json{{"worker_url", svc.URL()}, {"code", code}}.dump());
  }
};

// Follows one session through its life: signed out, redeemed, read from disk, confirmed by the
// service, and dropped once the service no longer knows the token.
TEST(AuthEndpoints, RedeemStatusVerifyAndExpiry) {
  SignInFixture f;
  json status = BodyJSON(f.studio->Do("GET", "/api/auth/status"));
  // The whole object is compared, so a signed-out status that also carried a token id or quotas
  // would fail.
  EXPECT_EQ(status, (json{{"authenticated", false},
                          {"worker_url", f.svc.URL()},
                          {"session_worker_url", ""},
                          {"session_matches", false},
                          {"version", "0.1.9"}}));

  // The grant is for "CODE-1"; blanks picked up when pasting the code must not matter.
  Response r = f.redeem("  CODE-1 ");
  ASSERT_EQ(r.status, 200) << r.body;
  json j = BodyJSON(r);
  EXPECT_EQ(j["authenticated"], true);
  EXPECT_EQ(j["session_worker_url"], f.svc.URL());
  EXPECT_EQ(j["session_matches"], true);
  EXPECT_EQ(j["token_id"], "tok_test");
  EXPECT_EQ(j["label"], "Test Driver");
  EXPECT_EQ(j["quotas"]["max_protests"], 20);
  // The token stays on the Studio's side: the page's answer must not contain it, while the session
  // file read next must.
  EXPECT_EQ(r.body.find("very-secret-token"), std::string::npos);
  auto saved = serviceclient::LoadSession(f.sessionPath());
  // Loading can succeed and still find no session, so both layers are checked before the double
  // dereference.
  ASSERT_TRUE(saved && *saved);
  EXPECT_EQ((*saved)->Token, "very-secret-token");
  EXPECT_EQ((*saved)->WorkerURL, f.svc.URL());

  // From the saved session: the three maxima, 0 for the rest.
  json plain = BodyJSON(f.studio->Do("GET", "/api/auth/status"));
  EXPECT_EQ(plain["authenticated"], true);
  EXPECT_EQ(plain["quotas"]["max_protests"], 20);
  EXPECT_EQ(plain["quotas"]["max_setups"], 0);
  // Asked of the service: all eight.
  Request verify = testing::PageRequest("GET", "/api/auth/status", f.studio->server->csrfToken);
  // Makes the Studio ask the service instead of relying on the file; max_setups shows the
  // difference, 0 before and 50 now. The same request is sent again below, after the token is
  // gone.
  verify.query.emplace("verify", "1");
  json verified = BodyJSON(f.studio->Do(verify));
  EXPECT_EQ(verified["authenticated"], true);
  EXPECT_EQ(verified["quotas"]["max_setups"], 50);
  EXPECT_FALSE(verified.contains("reason"));

  // Asking about a foreign origin while holding a session is refused with 400, not answered as
  // merely signed out.
  Request elsewhere = testing::PageRequest("GET", "/api/auth/status", f.studio->server->csrfToken);
  elsewhere.query.emplace("worker_url", "https://other.example");
  Response mismatch = f.studio->Do(elsewhere);
  EXPECT_EQ(mismatch.status, 400);
  EXPECT_EQ(BodyJSON(mismatch)["error"], kMismatch);

  // The service forgets the token: a verified status clears the session.
  {
    // The token table is shared with the running service, hence the lock; the inner scope releases
    // it before the next request is sent.
    std::lock_guard lock(f.svc.Mutex());
    f.svc.Auth().tokens.clear();
  }
  json expired = BodyJSON(f.studio->Do(verify));
  EXPECT_EQ(expired["authenticated"], false);
  EXPECT_EQ(expired["reason"], "session expired or revoked");
  EXPECT_FALSE(fs::exists(f.sessionPath()));
  // The environment endpoint has to agree at once that the sign-in is gone.
  EXPECT_EQ(BodyJSON(f.studio->Do("GET", "/api/env"))["profile"]["authenticated"], false);
}

// The service moved (the demo's stand-in on a new port): the session saved
// for the old address is shown as that server's, never as signed in here,
// and a sign-in for the new address replaces it.
TEST(AuthEndpoints, ASessionForAnotherServerIsNotSignedInHere) {
  SignInFixture f;
  ASSERT_EQ(f.redeem("CODE-1").status, 200);
  const std::string old = f.svc.URL();
  // Both services run at the same time, so their addresses differ.
  kvservice::FakeService moved;
  ASSERT_TRUE(moved.Start());
  kvservice::Grant g;
  g.code = "CODE-2";
  g.token = "new-token";
  moved.AddGrant(g);
  // Switches the address of the environment; the session file still names the old service.
  ASSERT_EQ(f.studio->Do("POST", "/api/env", json{{"worker_url", moved.URL()}}.dump()).status, 200);

  json config = BodyJSON(f.studio->Do("GET", "/api/config"));
  EXPECT_EQ(config["worker_url"], moved.URL());
  EXPECT_EQ(config["authenticated"], false);
  // An empty string leaves worker_url out and falls back to the environment's address. Both ways
  // of asking lead to the same address, so the answers must agree.
  for (const std::string& asked : {std::string(), moved.URL()}) {
    SCOPED_TRACE(asked);
    Request status = testing::PageRequest("GET", "/api/auth/status", f.studio->server->csrfToken);
    if (!asked.empty()) status.query.emplace("worker_url", asked);
    json j = BodyJSON(f.studio->Do(status));
    EXPECT_EQ(j["authenticated"], false);
    EXPECT_EQ(j["worker_url"], moved.URL());
    EXPECT_EQ(j["session_worker_url"], old);
    EXPECT_EQ(j["session_matches"], false);
    // Details of a session held for another server are left out, so the page cannot show them as
    // belonging to this one.
    EXPECT_FALSE(j.contains("token_id"));
  }
  // Built by hand because the fixture's redeem would send the address of the first service.
  Response r = f.studio->Do("POST", "/api/auth/redeem", json{{"worker_url", moved.URL()}, {"code", "CODE-2"}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  json now = BodyJSON(f.studio->Do("GET", "/api/auth/status"));
  EXPECT_EQ(now["authenticated"], true);
  EXPECT_EQ(now["session_worker_url"], moved.URL());
  EXPECT_EQ(now["session_matches"], true);
}

// Covers refusals in the Studio itself, refusals by the service, an environment mismatch and a
// lost connection; none of them may leave a session behind.
TEST(AuthEndpoints, RedeemFailures) {
  SignInFixture f;
  struct Case {
    const char* name;
    std::string body;
    int status;
    json answer;
  };
  // Answers are compared whole. In the last row the service's own error code has to reach the page
  // beside the message.
  const Case cases[] = {
      {"not JSON", "nope", 400, {{"error", "invalid JSON"}}},
      {"no code", json{{"worker_url", f.svc.URL()}, {"code", "  "}}.dump(), 400,
       {{"error", "verification code is required"}}},
      {"refused address", json{{"worker_url", "http://svc.example"}, {"code", "X"}}.dump(), 400,
       {{"error", "worker URL \"http://svc.example\" must use https://"}}},
      {"code refused by the service", json{{"worker_url", f.svc.URL()}, {"code", "WRONG"}}.dump(), 401,
       {{"error", "invalid or expired verification code"}, {"code", "invalid_code"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response r = f.studio->Do("POST", "/api/auth/redeem", c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(BodyJSON(r), c.answer);
  }

  // CODE-1 is a valid grant, so what stops this sign-in is the environment: the service now says
  // "beta" while the profile is "members".
  f.svc.SetEnvs("beta", {});
  Response wrongEnv = f.redeem("CODE-1");
  EXPECT_EQ(wrongEnv.status, 400);
  EXPECT_EQ(BodyJSON(wrongEnv)["error"], "environment mismatch: local profile is \"members\", but worker at " +
                                             f.svc.URL() + " runs \"beta\"");
  // Restores the matching environment, so that the next failure can come only from the dropped
  // connection.
  f.svc.SetEnvs("members", {});
  f.svc.Script({.method = "POST", .path = "/api/auth/redeem", .hangUp = true});
  Response dropped = f.redeem("CODE-1");
  EXPECT_EQ(dropped.status, 502);
  EXPECT_FALSE(fs::exists(f.sessionPath()));
}

TEST(AuthEndpoints, LogoutClearsTheSessionAndSaysWhenTheServiceDidNotRevoke) {
  SignInFixture f;
  ASSERT_EQ(f.redeem("CODE-1").status, 200);
  Response out = f.studio->Do("POST", "/api/auth/logout", "{}");
  // Compared as raw text, which also fixes the order of the fields and the final newline.
  EXPECT_EQ(out.body, "{\"ok\":true,\"authenticated\":false,\"session_worker_url\":\"\",\"session_matches\":false}\n");
  EXPECT_FALSE(fs::exists(f.sessionPath()));
  // Exactly one revocation reached the service.
  EXPECT_EQ(f.svc.RequestsTo("/api/auth/logout").size(), 1u);

  // Service unreachable: signed out here all the same, with a warning.
  saveSession(*f.studio->server, f.svc.URL(), "very-secret-token");
  // Stopped only after its address went into the saved session, so logout has a token to revoke
  // and no one to answer.
  f.svc.Stop();
  Response offline = f.studio->Do("POST", "/api/auth/logout", "");
  EXPECT_EQ(offline.status, 200);
  json j = BodyJSON(offline);
  EXPECT_EQ(j["ok"], true);
  // Only the fixed start of the warning is compared; the text after the colon describes the
  // failure.
  EXPECT_TRUE(j["warning"].get<std::string>().starts_with(
      "signed out here, but the service could not revoke the token: "));
  EXPECT_FALSE(fs::exists(f.sessionPath()));
}

TEST(AuthEndpoints, LogoutFailsWhenTheSessionCannotBeCleared) {
  testsupport::TempDir dir;
  // Puts a directory with something in it where the session file belongs; removing a single file
  // cannot delete that, so the clearing fails.
  fs::create_directories(dir / "session.json" / "inside");
  Config cfg;
  cfg.SessionPath = (dir / "session.json").string();
  TestStudio studio(std::move(cfg));
  Response r = studio.Do("POST", "/api/auth/logout", "{}");
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(BodyJSON(r)["error"].get<std::string>().starts_with("failed to clear session: "));
}

}  // namespace
}  // namespace stewdesk::localui
