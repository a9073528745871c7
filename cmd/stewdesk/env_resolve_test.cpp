// Which origin and which token: setupClientFromEnv in-process against two
// service stand-ins (two origins on different ports).
#include <filesystem>

#include <gtest/gtest.h>

#include "cmd/stewdesk/env_resolve.h"
#include "internal/serviceclient/session.h"
#include "tools/kvservice/fake_service.h"
#include "tools/testsupport/test_env.h"

namespace stewdesk::cmd {
namespace {

TEST(FlagOr, Table) {
  EXPECT_EQ(flagOr(" https://x.example ", "https://p.example"), "https://x.example");
  EXPECT_EQ(flagOr("", "https://p.example"), "https://p.example");
  EXPECT_EQ(flagOr(" \t\n", "https://p.example"), "https://p.example");
  EXPECT_EQ(flagOr("", ""), "");
}

class ResolveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    for (auto* s : {&a, &b}) {
      std::lock_guard lock(s->Mutex());
      s->Auth().tokens["tok-a"] = kvservice::Grant{};
      s->Auth().tokens["tok-b"] = kvservice::Grant{};
      s->Auth().tokens["tok-env"] = kvservice::Grant{};
    }
  }
  // The bearer token the client sends, seen by the service it talks to.
  std::string tokenSentTo(kvservice::FakeService& svc, const SignedInClient& c) {
    svc.ClearRequests();
    EXPECT_TRUE(c.client.WhoAmI());
    auto reqs = svc.RequestsTo("/api/auth/me");
    return reqs.empty() ? "" : reqs.back().Header("Authorization");
  }
  testsupport::ScopedTestEnv env;
  kvservice::FakeService a, b;
};

TEST_F(ResolveTest, TokenGoesOnlyToItsOrigin) {
  serviceclient::Session s;
  s.WorkerURL = a.URL();
  s.Token = "tok-a";
  ASSERT_TRUE(serviceclient::SaveSession("", s));

  // STEWDESK_TOKEN without STEWDESK_WORKER_URL is ignored; the session is used.
  env.Set("STEWDESK_TOKEN", "tok-env");
  auto c = setupClientFromEnv("", a.URL(), envprofile::ReadEnvVars());
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(tokenSentTo(a, *c), "Bearer tok-a");
  EXPECT_EQ(c->client.KorvaneEnv, "members");
  EXPECT_EQ(a.RequestsTo("/api/auth/me").back().Header("X-KV-Env"), "members");

  // With a same-origin STEWDESK_WORKER_URL the variable's token wins.
  env.Set("STEWDESK_WORKER_URL", a.URL() + "/");
  c = setupClientFromEnv("members", "", envprofile::ReadEnvVars());
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(c->client.BaseURL, a.URL());
  EXPECT_EQ(tokenSentTo(a, *c), "Bearer tok-env");

  // An override naming another origin (differing only in the port) gets
  // neither the variable's token nor the session issued by a.
  auto other = setupClientFromEnv("members", b.URL(), envprofile::ReadEnvVars());
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message, "not signed in to members at \"" + b.URL() + "\": the saved session is for \"" +
                                       a.URL() + "\"; pass --worker-url " + a.URL() +
                                       ", or save it with `stewdesk env set members --worker-url " + a.URL() + "`");
  EXPECT_TRUE(b.Requests().empty());

  // ...but a session issued by b is used for b.
  s.WorkerURL = b.URL();
  s.Token = "tok-b";
  ASSERT_TRUE(serviceclient::SaveSession("", s));
  c = setupClientFromEnv("members", b.URL(), envprofile::ReadEnvVars());
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(tokenSentTo(b, *c), "Bearer tok-b");
}

TEST_F(ResolveTest, ProfileErrors) {
  auto r = resolveEnvProfile("prod", envprofile::ReadEnvVars());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "invalid --env \"prod\" (expected one of: alpha, beta, gamma, secure, staging, members)");

  auto c = setupClientFromEnv("beta", "http://evil.example", envprofile::ReadEnvVars());
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().message, "worker_url must use https (or http for localhost/127.0.0.1)");

  // The service must serve the environment.
  serviceclient::Session s;
  s.WorkerURL = a.URL();
  s.Token = "tok-a";
  ASSERT_TRUE(serviceclient::SaveSession("", s));
  c = setupClientFromEnv("beta", a.URL(), envprofile::ReadEnvVars());
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().message, "environment mismatch: local profile is \"beta\", but worker at " + a.URL() +
                                   " runs \"members\"");

  // A broken profiles.json falls back to the built-in profiles.
  std::filesystem::create_directories(env.ConfigDir());
  testsupport::WriteTestFile(env.ConfigDir() + "/profiles.json", "{\"active\":\"beta\",");
  r = resolveEnvProfile("", envprofile::ReadEnvVars());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->profile.Name, "members");
  EXPECT_EQ(r->profile.WorkerURL, std::string(envprofile::kBuiltinWorkerURL));
}

}  // namespace
}  // namespace stewdesk::cmd
