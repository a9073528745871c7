/*
 * Exercises the client against a fake transport, from building a request to decoding its answer. A
 * test queues answers with Push or sets a handler, calls the client, and then reads back the
 * recorded requests to see what would have gone out. Answers are used in the order they were
 * pushed, so a redirect is queued before the answer of its target. Error texts are mostly compared
 * in full, which makes their wording part of what is tested.
 */
#include <gtest/gtest.h>

#include "internal/serviceclient/client.h"
#include "internal/serviceclient/session.h"
#include "tools/testsupport/fake_transport.h"

namespace stewdesk::serviceclient {
namespace {

using testsupport::FakeTransport;
using testsupport::MakeResponse;

// Shared, so that the test can still queue answers and inspect requests after handing the
// transport to a client.
std::shared_ptr<FakeTransport> fake() { return std::make_shared<FakeTransport>(); }

TEST(Client, RequestBuildingAndHeaders) {
  auto t = fake();
  // Outer blanks and all three trailing slashes must go, since NewRequest joins the path, which
  // brings its own slash, by plain concatenation.
  Client c = NewClientWithTransport("  https://svc.example/// ", " tok123 ", t);
  EXPECT_EQ(c.BaseURL, "https://svc.example");
  EXPECT_EQ(c.Token, "tok123");
  // Set with blanks on purpose: the field is stored as given and trimmed when the header is
  // written.
  c.KorvaneEnv = " beta ";
  auto req = c.NewRequest(Context::Background(), "POST", "/api/x", "application/json", std::string("{}"));
  ASSERT_TRUE(req);
  EXPECT_EQ(req->url, "https://svc.example/api/x");
  // The name is looked up in lower case although it was set in mixed case, so the lookup has to
  // ignore case. The literal version here and below must change together with version::kVersion.
  EXPECT_EQ(HeaderValue(req->headers, "x-stewdesk-version"), "0.1.9");
  EXPECT_EQ(HeaderValue(req->headers, "User-Agent"), "stewdesk/0.1.9");
  EXPECT_EQ(HeaderValue(req->headers, "X-KV-Env"), "beta");
  EXPECT_EQ(HeaderValue(req->headers, "Content-Type"), "application/json");
  EXPECT_EQ(HeaderValue(req->headers, "Authorization"), "Bearer tok123");

  Client bare = NewClientWithTransport("https://svc.example", "", t);
  req = bare.NewRequest(Context::Background(), "GET", "/api/x", "", std::nullopt);
  ASSERT_TRUE(req);
  EXPECT_FALSE(req->hasBody);
  EXPECT_EQ(HeaderValue(req->headers, "Authorization"), "");
  EXPECT_EQ(HeaderValue(req->headers, "X-KV-Env"), "");
  EXPECT_EQ(HeaderValue(req->headers, "Content-Type"), "");

  // A token with a line break cannot add headers of its own; the error
  // does not show it.
  Client injected = NewClientWithTransport("https://svc.example", "abc\r\nX-Evil: 1", t);
  // Counted beforehand, because the check is that the refused call adds no request to the
  // transport.
  size_t sent = t->Requests().size();
  auto who = injected.WhoAmI();
  ASSERT_FALSE(who);
  EXPECT_EQ(who.error().message,
            "GET \"https://svc.example/api/auth/me\": invalid header field value for \"Authorization\"");
  EXPECT_EQ(t->Requests().size(), sent);

  // A blank address trims to empty and is accepted by the constructor; the failure comes with the
  // first request.
  Client none = NewClientWithTransport("  ", "t", t);
  EXPECT_EQ(none.NewRequest(Context::Background(), "GET", "/api/x", "", std::nullopt).error().message,
            "worker URL is not configured");

  // No transport given: the client gets a real one of its own.
  EXPECT_EQ(NewClientWithTransport("https://svc.example", "", t).HTTP, t);
  EXPECT_NE(NewClientWithTransport("https://svc.example", "", nullptr).HTTP, nullptr);
}

TEST(Client, TokenNeverSentForVersionOrRedeem) {
  auto t = fake();
  // The handler picks its answer by address, so the two calls below do not depend on queued
  // answers.
  t->SetHandler([](const Request& r) -> base::Result<Response> {
    if (r.url.ends_with("/api/version")) return MakeResponse(200, R"({"korvane_env":"members"})");
    return MakeResponse(200, R"({"token":"new","token_id":"id1","quotas":{"max_protests":3}})");
  });
  Client c = NewClientWithTransport("https://svc.example/", "secret", t);
  ASSERT_TRUE(c.GetVersion(Context::Background()));
  // The blanks and the line break around the code must be gone from the JSON body checked below.
  auto r = c.RedeemCode("  abc-123 \n");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->Token, "new");
  EXPECT_EQ(r->Quotas.MaxProtests, 3);
  // The redeem answer above says nothing of allowed environments, and the flag reports that.
  EXPECT_FALSE(r->HasAllowedEnvs);
  auto reqs = t->Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].url, "https://svc.example/api/version");
  EXPECT_EQ(HeaderValue(reqs[0].headers, "Authorization"), "");
  EXPECT_EQ(reqs[1].method, "POST");
  EXPECT_EQ(reqs[1].body, R"({"code":"abc-123"})");
  EXPECT_EQ(HeaderValue(reqs[1].headers, "Authorization"), "");

  t->Push(MakeResponse(200, "revoked"));  // the answer's body is not read
  ASSERT_TRUE(c.Logout());
  EXPECT_EQ(t->Last().body, "{}");
  EXPECT_EQ(t->Last().url, "https://svc.example/api/auth/logout");
  // The same client does send its token here, which shows that the two empty headers above come
  // from the calls and not from a missing token.
  EXPECT_EQ(HeaderValue(t->Last().headers, "Authorization"), "Bearer secret");
  EXPECT_EQ(HeaderValue(t->Last().headers, "Content-Type"), "application/json");
}

TEST(Client, StatusAndBodyMapping) {
  struct Case {
    int status;
    std::string body;
    std::string want;  // error text; "" = success
    std::string code, download, minVersion;
  };
  // An "error" that is empty or not a string makes the whole body the message, and the code beside
  // it is dropped: the second row expects no code although the body has "bad". Rows that leave out
  // the last three fields expect them empty.
  const std::vector<Case> cases = {
      {404, "  page not found \n", "HTTP 404: page not found"},
      {400, R"({"error":"","code":"bad"})", R"(HTTP 400: {"error":"","code":"bad"})"},
      {400, R"({"error":5})", R"(HTTP 400: {"error":5})"},
      {426,
       R"({"error":"client too old","code":"upgrade_required","download_url":"https://d.example","min_client_version":"0.2.0"})",
       "HTTP 426 (upgrade_required): client too old", "upgrade_required", "https://d.example", "0.2.0"},
      {500, R"({"error":"boom"})", "HTTP 500: boom"},
      {302, "moved", "HTTP 302: moved"},  // a redirect without Location is an answer like any other
      {200, "{not json", "decode response: invalid JSON"},
      {204, "", ""},
      {200, R"({"token_id":"t","unknown":1})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto t = fake();
    t->Push(MakeResponse(c.status, c.body));
    Client cl = NewClientWithTransport("https://svc.example", "tok", t);
    TokenStatus dest;
    // A marker: no successful row carries a label, so it must survive both the skipped decode of
    // the empty 204 body and the real decode of the last row.
    dest.Label = "unchanged";
    auto req = cl.NewRequest(Context::Background(), "GET", "/api/auth/me", "", std::nullopt);
    ASSERT_TRUE(req);
    auto st = cl.DoJSONInto(std::move(*req), dest, DecodeTokenStatus);
    if (c.want.empty()) {
      ASSERT_TRUE(st) << st.error().message;
      EXPECT_EQ(dest.Label, "unchanged");
      continue;
    }
    ASSERT_FALSE(st);
    // Just the start is compared, because the parser adds its own detail after "invalid JSON".
    EXPECT_TRUE(st.error().message.starts_with(c.want)) << st.error().message;
    // A decode failure on a 200 is an error without an APIError, so callers can tell it from a
    // refusal by the service.
    const auto* api = base::As<APIError>(st.error());
    if (c.status >= 300) {
      ASSERT_NE(api, nullptr);
      EXPECT_EQ(api->StatusCode, c.status);
      EXPECT_EQ(api->Code, c.code);
      EXPECT_EQ(api->DownloadURL, c.download);
      EXPECT_EQ(api->MinClientVersion, c.minVersion);
    } else {
      EXPECT_EQ(api, nullptr);
    }
  }
}

TEST(Client, BodyLimits) {
  auto t = fake();
  // The filler is neither JSON nor white space, so nothing is trimmed and the message length
  // equals the limit exactly: 100,000 bytes become 65,536.
  Response big = MakeResponse(500, std::string(100'000, 'x'));
  t->Push(big);
  Client c = NewClientWithTransport("https://svc.example", "", t);
  auto st = c.GetVersion(Context::Background());
  ASSERT_FALSE(st);
  EXPECT_EQ(base::As<APIError>(st.error())->Message.size(), 65'536u);
  EXPECT_EQ(t->Last().maxErrorBodyBytes, 65'536);
  // 8 << 20 is 8,388,608, the number in the message expected below.
  EXPECT_EQ(t->Last().maxResponseBytes, 8 << 20);

  // The body is broken JSON as well, so this also shows that the length is reported before
  // decoding is tried.
  Response cut = MakeResponse(200, "{\"latest_version\":");
  cut.truncated = true;
  t->Push(cut);
  EXPECT_EQ(c.GetVersion(Context::Background()).error().message, "response body exceeds 8388608 bytes");

  // A body cut off by a broken connection is used as read: whole JSON
  // decodes; a cut inside the token fails without quoting it.
  Response partial = MakeResponse(200, R"({"latest_version":"1.0"})");
  partial.incomplete = true;
  t->Push(partial);
  auto v = c.GetVersion(Context::Background());
  ASSERT_TRUE(v) << v.error().message;
  EXPECT_EQ(v->LatestVersion, "1.0");
  partial = MakeResponse(200, R"({"token_id":"id","token":"kvt_secret_9)");
  partial.incomplete = true;
  t->Push(partial);
  auto red = c.RedeemCode("code");
  ASSERT_FALSE(red);
  EXPECT_TRUE(red.error().message.starts_with("decode response: invalid JSON: ")) << red.error().message;
  EXPECT_EQ(red.error().message.find("kvt_secret"), std::string::npos) << red.error().message;
}

TEST(Client, RedirectsKeepTheTokenAtItsOrigin) {
  struct Case {
    std::string location;
    int status;
    bool withToken;
    bool followed;
  };
  // The second row stays at the origin: the host differs just in case, and 443 is the default port
  // of https. Another host, another port and plain http are each refused with a token. The last
  // row repeats the other host without a token and is followed.
  const std::vector<Case> cases = {
      {"/api/v2/me", 307, true, true},
      {"https://SVC.example:443/api/other", 308, true, true},
      {"https://other.example/api/me", 302, true, false},
      {"https://svc.example:8443/api/me", 302, true, false},
      {"http://svc.example/api/me", 301, true, false},
      {"https://other.example/api/me", 302, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    auto t = fake();
    t->Push(MakeResponse(c.status, "", {{"Location", c.location}}));
    // Queued for the refused rows too, where it must stay unused: the request count of 1 proves
    // that the target was not contacted.
    t->Push(MakeResponse(200, R"({"label":"ok"})"));
    Client cl = NewClientWithTransport("https://svc.example", c.withToken ? "tok" : "", t);
    auto r = cl.WhoAmI();
    if (c.followed) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(r->Label, "ok");
      ASSERT_EQ(t->Requests().size(), 2u);
    } else {
      ASSERT_FALSE(r);
      EXPECT_NE(r.error().message.find("refusing to follow a redirect"), std::string::npos);
      EXPECT_EQ(t->Requests().size(), 1u);
    }
  }

  // 303 turns a POST into a body-less GET; 307 keeps method and body.
  auto t = fake();
  // Logout suits this check, being a POST with the body "{}" that accepts an empty answer.
  t->Push(MakeResponse(303, "", {{"Location", "/api/done"}}));
  t->Push(MakeResponse(204, ""));
  Client cl = NewClientWithTransport("https://svc.example", "tok", t);
  ASSERT_TRUE(cl.Logout());
  auto reqs = t->Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].method, "GET");
  EXPECT_EQ(reqs[1].url, "https://svc.example/api/done");
  EXPECT_FALSE(reqs[1].hasBody);
  // The same client and transport go on, so the count keeps growing and Last() is the request sent
  // after this redirect.
  t->Push(MakeResponse(307, "", {{"Location", "/api/again"}}));
  t->Push(MakeResponse(204, ""));
  ASSERT_TRUE(cl.Logout());
  EXPECT_EQ(t->Last().method, "POST");
  EXPECT_EQ(t->Last().body, "{}");
}

TEST(Client, TransportErrorsAndCancellation) {
  auto t = fake();
  // The transport's text already names the method and address, and the client must pass it on
  // without adding to it.
  t->PushError(base::MakeError("GET \"https://svc.example/api/version\": could not connect"));
  Client c = NewClientWithTransport("https://svc.example", "", t);
  EXPECT_EQ(c.GetVersion(Context::Background()).error().message,
            "GET \"https://svc.example/api/version\": could not connect");
  // Cancelled from the start, so Send stops before it reaches the transport and no answer has to
  // be queued.
  Context cancelled{[] { return true; }};
  auto r = c.GetVersion(cancelled);
  ASSERT_FALSE(r);
  EXPECT_NE(base::As<base::Cancelled>(r.error()), nullptr);

  // This is the caller's time limit, which yields a DeadlineExceeded kind; running out of the
  // client's own Timeout gives a plain message instead.
  base::CancelToken expired = base::CancelToken().WithTimeout(std::chrono::milliseconds(0));
  r = c.GetVersion(Context::FromToken(expired));
  ASSERT_FALSE(r);
  EXPECT_NE(base::As<base::DeadlineExceeded>(r.error()), nullptr) << r.error().message;
}

TEST(VerifyServerEnv, Table) {
  struct Case {
    const char* env;
    const char* version;
    const char* want;  // "" = success
  };
  // A list of supported environments decides when there is one: the second row fails although its
  // korvane_env is "beta". Without a list the single name is compared. Case and outer blanks do
  // not matter, as "Beta " and " MEMBERS " show.
  const Case cases[] = {
      {"beta", R"({"supported_envs":["members","Beta "]})", ""},
      {"beta", R"({"supported_envs":["members"],"korvane_env":"beta"})",
       R"(environment mismatch: worker at https://svc.example serves [members], does not serve "beta")"},
      {" Members ", R"({"korvane_env":" MEMBERS "})", ""},
      {"beta", R"({"korvane_env":"members"})",
       R"(environment mismatch: local profile is "beta", but worker at https://svc.example runs "members")"},
      {"beta", R"({"latest_version":"1.0.0"})", R"(worker at https://svc.example did not report korvane_env (expected "beta"))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    auto t = fake();
    t->Push(MakeResponse(200, c.version));
    Client cl = NewClientWithTransport("https://svc.example", "", t);
    auto st = cl.VerifyServerEnv(Context::Background(), c.env);
    if (*c.want == 0) {
      EXPECT_TRUE(st) << st.error().message;
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message, c.want);
    }
  }
  // Nothing is queued, because a blank environment must succeed without a request.
  auto t = fake();
  Client cl = NewClientWithTransport("https://svc.example", "", t);
  EXPECT_TRUE(cl.VerifyServerEnv(Context::Background(), "  "));
  EXPECT_TRUE(t->Requests().empty());
}

TEST(SameOrigin, Table) {
  // Paths play no part, and the missing port counts as 443.
  EXPECT_TRUE(SameOrigin("https://a.example/x", "HTTPS://A.example:443/"));
  EXPECT_FALSE(SameOrigin("https://a.example", "http://a.example"));
  EXPECT_FALSE(SameOrigin("https://a.example", "https://a.example:8443"));
  // A relative address has no host, so there is nothing to match.
  EXPECT_FALSE(SameOrigin("https://a.example", "/relative"));
}

}  // namespace
}  // namespace stewdesk::serviceclient
