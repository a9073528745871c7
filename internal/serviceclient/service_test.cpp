// The client over the real libcurl transport against the service stand-in.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "internal/serviceclient/client.h"
#include "internal/serviceclient/session.h"
#include "tools/kvservice/fake_service.h"

namespace stewdesk::serviceclient {
namespace {

// The fixture is built anew for each test, so scripted answers and recorded requests do not carry
// over. A failed start is fatal in SetUp, which keeps the test body from running.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(svc.Start()); }
  kvservice::FakeService svc;
};

// Walks one token through its life: redeem the code, use the token, log out, find it refused. The
// checks on the recorded requests come last and go by index, so an extra call anywhere above
// shifts them.
TEST_F(ServiceTest, SignInRoundTrip) {
  kvservice::Grant g;
  g.code = "ABC-123";
  g.token = "tok-1";
  g.allowedEnvs = {"members"};
  svc.AddGrant(g);
  // Starts signed out, and with a trailing "/" on the address that must not show up in the
  // recorded path "/api/version".
  Client c = NewClientWithToken(svc.URL() + "/", "");
  c.KorvaneEnv = "members";
  ASSERT_TRUE(c.VerifyServerEnv(Context::Background(), "members"));
  // The blanks around the code must be gone from the body that is sent, which reqs[1] confirms.
  auto r = c.RedeemCode(" ABC-123 ");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->Token, "tok-1");
  EXPECT_EQ(r->AllowedEnvs, std::vector<std::string>{"members"});
  EXPECT_EQ(r->Quotas.MaxSetups, 50);

  // The grant was used up by the first redemption, so the same code now gives a 401.
  auto again = c.RedeemCode("ABC-123");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "HTTP 401 (invalid_code): invalid or expired verification code");

  Client signedIn = NewClientWithToken(svc.URL(), r->Token);
  signedIn.KorvaneEnv = "members";
  auto me = signedIn.WhoAmI();
  ASSERT_TRUE(me) << me.error().message;
  EXPECT_EQ(me->Label, "Test Driver");
  ASSERT_TRUE(signedIn.Logout());
  auto after = signedIn.WhoAmI();
  ASSERT_FALSE(after);
  EXPECT_EQ(base::As<APIError>(after.error())->StatusCode, 401);

  auto reqs = svc.Requests();
  ASSERT_EQ(reqs.size(), 6u);  // version, redeem twice, me, logout, me
  EXPECT_EQ(reqs[0].path, "/api/version");
  EXPECT_FALSE(reqs[0].HasHeader("Authorization"));
  EXPECT_EQ(reqs[1].body, R"({"code":"ABC-123"})");
  EXPECT_EQ(reqs[1].Header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[3].Header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(reqs[3].Header("X-KV-Env"), "members");
  EXPECT_EQ(reqs[3].Header("X-Stewdesk-Version"), "0.1.9");
  EXPECT_EQ(reqs[3].Header("User-Agent"), "stewdesk/0.1.9");
  // This request is a GET without a body, so it must name no content type; the logout after it
  // does send a body, an empty JSON object.
  EXPECT_FALSE(reqs[3].HasHeader("Content-Type"));
  EXPECT_EQ(reqs[4].body, "{}");
}

TEST_F(ServiceTest, BrokenAndSlowAnswers) {
  Client c = NewClientWithToken(svc.URL(), "");
  // The connection drops mid-body: what arrived is the error text.
  svc.Script({.method = "GET", .path = "/api/version", .status = 503, .body = "overloaded, try later",
              .contentType = "text/plain", .times = 1, .dropAfterBytes = 10});
  // Ten bytes get through, exactly the word "overloaded". The transport hands back a body broken
  // off like this as an incomplete response, not an error, so the status and the partial text both
  // reach the message.
  auto r = c.GetVersion(Context::Background());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "HTTP 503: overloaded");

  // An error body is read only up to its limit.
  svc.Script({.path = "/api/version", .status = 500, .body = std::string(200'000, 'e'), .times = 1});
  r = c.GetVersion(Context::Background());
  ASSERT_FALSE(r);
  // Of the 200,000 bytes sent, the default maxErrorBodyBytes keeps 65,536.
  EXPECT_EQ(base::As<APIError>(r.error())->Message.size(), 65'536u);

  // Time limit and cancellation end a request that hangs.
  svc.Script({.path = "/api/version", .times = 2, .delayMs = 1500});
  // 200 ms is well short of the 1500 ms delay, so the time limit ends this call. The script
  // answers twice because the cancelled call below needs the same delay.
  c.Timeout = std::chrono::milliseconds(200);
  r = c.GetVersion(Context::Background());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("timed out"), std::string::npos) << r.error().message;
  // With the short limit still in place, the next call could time out before the cancellation is
  // noticed.
  c.Timeout = kRequestTimeout;
  auto start = std::chrono::steady_clock::now();
  // Turns cancelled 100 ms after start. It has no cause function, so the error is the default
  // base::Cancelled. While a request waits, the signal is polled only about once a second, which
  // the 1500 ms delay leaves room for.
  Context ctx{[start] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100); }};
  r = c.GetVersion(ctx);
  ASSERT_FALSE(r);
  EXPECT_NE(base::As<base::Cancelled>(r.error()), nullptr) << r.error().message;
}

TEST_F(ServiceTest, RedirectToAnotherOriginStopsTheToken) {
  kvservice::FakeService other;
  ASSERT_TRUE(other.Start());
  svc.Script({.path = "/api/auth/me", .status = 307, .headers = {{"Location", other.URL() + "/api/auth/me"}}});
  auto r = NewClientWithToken(svc.URL(), "tok").WhoAmI();
  ASSERT_FALSE(r);
  // An error alone would not prove the token stayed home; the second service must have received no
  // request at all.
  EXPECT_TRUE(other.Requests().empty());
}

}  // namespace
}  // namespace stewdesk::serviceclient
