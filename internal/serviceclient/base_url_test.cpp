/*
 * Runs ValidateUpdateBaseURL over a table of addresses and compares the full error text, so a
 * changed wording fails here too.
 */
#include <gtest/gtest.h>

#include "internal/serviceclient/base_url.h"

namespace stewdesk::serviceclient {
namespace {

TEST(ValidateUpdateBaseURL, Table) {
  struct Case {
    const char* in;
    const char* want;  // "" = accepted
  };
  // A loopback name counts just as the whole host, hence the refused 127.0.0.1.evil.example. The
  // row with outer blanks shows that the message quotes the trimmed address.
  const Case cases[] = {
      {"", "worker URL is required"},
      {"   ", "worker URL is required"},
      {"example.com", "invalid worker URL"},
      {"https://", "invalid worker URL"},
      {"HTTPS://Example.com/base/path?q=1", ""},
      {"http://localhost:8787", ""},
      {"http://127.0.0.1", ""},
      {"http://[::1]:9000/x", ""},
      {" http://example.com ", "worker URL \"http://example.com\" must use https://"},
      {"http://127.0.0.1.evil.example", "worker URL \"http://127.0.0.1.evil.example\" must use https://"},
      {"ftp://example.com", "worker URL \"ftp://example.com\" must use https://"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto st = ValidateUpdateBaseURL(c.in);
    if (*c.want == 0) {
      EXPECT_TRUE(st) << st.error().message;
    } else {
      // Stops at an unexpected success, as there would be no error to read below.
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message, c.want);
    }
  }
}

}  // namespace
}  // namespace stewdesk::serviceclient
