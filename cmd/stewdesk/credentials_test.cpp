// The token choice as a table: which source wins, and which origin a
// token may go to.
#include "cmd/stewdesk/credentials.h"

#include <gtest/gtest.h>

namespace stewdesk::cmd {
namespace {

serviceclient::Session sessionAt(std::string url, std::string token) {
  serviceclient::Session s;
  s.WorkerURL = std::move(url);
  s.Token = std::move(token);
  return s;
}

TEST(ChooseToken, Table) {
  const std::string kHere = "https://here.example";
  const std::optional<std::string> kUnset;
  const auto kIgnore = OtherOriginSession::kIgnore;
  const auto kRefuse = OtherOriginSession::kRefuse;
  const auto here = sessionAt(kHere, "tok-s");
  const auto hereOtherCase = sessionAt("HTTPS://Here.example/", "tok-s");
  const auto other = sessionAt("https://else.example", "tok-s");
  const auto otherNoToken = sessionAt("https://else.example", "");
  struct Case {
    const char* name;
    CredentialSources sources;  // flag, STEWDESK_WORKER_URL, STEWDESK_TOKEN, session
    OtherOriginSession otherOrigin;
    std::string want;  // the token, or the whole error message after "error: "
  };
  const Case cases[] = {
      {"flag wins, trimmed", {" tok-flag\n", kHere, "tok-env", here}, kRefuse, "tok-flag"},
      {"environment for its origin", {"", kHere + "/x", " tok-env ", here}, kRefuse, "tok-env"},
      {"environment of another origin", {"", "https://else.example", "tok-env", here}, kRefuse, "tok-s"},
      {"environment address blank", {"", "  ", "tok-env", here}, kIgnore, "tok-s"},
      {"environment token blank", {"", kHere, " ", here}, kIgnore, "tok-s"},
      {"environment token unset", {"", kHere, kUnset, std::nullopt}, kIgnore, ""},
      {"session of the same origin, other case", {"", kUnset, kUnset, hereOtherCase}, kRefuse, "tok-s"},
      {"session of another origin ignored", {"", kUnset, kUnset, other}, kIgnore, ""},
      {"session of another origin refused",
       {"", kUnset, kUnset, other},
       kRefuse,
       R"(error: worker-url "https://here.example" does not match saved session server "https://else.example"; )"
       "run `stewdesk logout` first"},
      {"session without a token", {"", kUnset, kUnset, otherNoToken}, kRefuse, ""},
      {"nothing at all", {}, kRefuse, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ChooseToken(c.sources, kHere, c.otherOrigin);
    EXPECT_EQ(got ? *got : "error: " + got.error().message, c.want);
  }
}

TEST(ChooseToken, AddressWithoutHostMatchesNothing) {
  CredentialSources s{"", "", "", sessionAt("", "tok-s")};
  auto got = ChooseToken(s, "", OtherOriginSession::kIgnore);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "");
}

}  // namespace
}  // namespace stewdesk::cmd
