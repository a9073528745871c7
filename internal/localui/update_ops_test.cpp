/*
 * Checks how a requested address is matched against the pinned one, and what is answered when
 * there is no address at all. Resolution is tested directly through its returned base or error
 * text. The two reply functions are called with an empty base, which makes them return before any
 * fetch, so no transport has to be supplied.
 */
#include "internal/localui/update_ops.h"

#include <gtest/gtest.h>

#include "internal/base/text.h"

namespace stewdesk::localui {
namespace {

TEST(UpdatePin, RequestsMustNameThePinnedServer) {
  const std::string pinned = "https://Updates.Example.com/svc/";
  struct Case {
    std::string requested;
    const char* want;  // base, or the error
    bool ok;
  };
  // The first three spellings are accepted and yield the same normalized base. Each of the others
  // differs from the pinned address in one part: host, path, path case, query, fragment, scheme or
  // port.
  for (const Case& c : std::vector<Case>{
           {"", "https://updates.example.com/svc", true},
           {"  https://updates.example.com/svc/ ", "https://updates.example.com/svc", true},
           {"HTTPS://UPDATES.EXAMPLE.COM/svc", "https://updates.example.com/svc", true},
           {"https://evil.example.com/svc", "update checks must use the configured worker server", false},
           {"https://updates.example.com/other", "update checks must use the configured worker server", false},
           {"https://updates.example.com/SVC", "update checks must use the configured worker server", false},
           {"https://updates.example.com/svc?x=1", "update checks must use the configured worker server", false},
           {"https://updates.example.com/svc#f", "update checks must use the configured worker server", false},
           {"http://updates.example.com/svc", "update checks must use the configured worker server", false},
           {"https://updates.example.com:8443/svc", "update checks must use the configured worker server", false},
       }) {
    // The pinned value is trimmed first, as pinnedWorkerURL does, but keeps its capitals, so the
    // lowercasing of the host is exercised too.
    auto r = resolvePinnedUpdateURL(base::TrimSpaceAndSlashes(pinned), c.requested);
    if (c.ok) {
      // The text after << is evaluated only when the assertion fails, so r.error() is not touched
      // on a success.
      ASSERT_TRUE(r) << c.requested << ": " << r.error().message;
      EXPECT_EQ(*r, c.want);
    } else {
      ASSERT_FALSE(r) << c.requested;
      EXPECT_EQ(r.error().message, c.want) << c.requested;
    }
  }
}

TEST(UpdatePin, PinnedAddressItselfIsChecked) {
  EXPECT_EQ(resolvePinnedUpdateURL("", "").value(), "");
  EXPECT_EQ(resolvePinnedUpdateURL("", "https://x.example.com").error().message,
            "update checks must use the configured worker server");
  EXPECT_EQ(resolvePinnedUpdateURL("https://x.example.com?a=1", "").error().message, "invalid configured worker_url");
  // Without "://" there is no scheme and host to pin to, so a bare host name is refused.
  EXPECT_EQ(resolvePinnedUpdateURL("x.example.com", "").error().message, "invalid configured worker_url");
  EXPECT_FALSE(resolvePinnedUpdateURL("http://updates.example.com", ""));  // plain http only for loopback
  EXPECT_EQ(resolvePinnedUpdateURL("http://127.0.0.1:8555", "").value(), "http://127.0.0.1:8555");
}

TEST(UpdatePin, ApplyNeedsAnAddress) {
  Reply r = updateApply(base::CancelToken(), "", false, {});
  EXPECT_EQ(r.Status, 400);
  EXPECT_EQ(r.Body.Dump(false), R"({"error":"worker_url is required to apply self-update"})");
  Reply c = updateCheck(base::CancelToken(), "", {});
  // The empty UpdateEnv makes the reply carry version::kVersion, so this text has to change
  // together with that constant. Dump is compared whole, which fixes the order of the keys as
  // well.
  EXPECT_EQ(c.Body.Dump(false),
            R"({"current_version":"0.1.9","update_available":false,"upgrade_required":false,"can_self_update":false})");
}

}  // namespace
}  // namespace stewdesk::localui
