/*
 * Exercises token trees, waits across threads and time limits with real clocks. The 60 s waits are
 * only upper bounds: they should end after some milliseconds, and a long run means that a wake-up
 * or a deadline was missed.
 */
#include "internal/base/cancel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace stewdesk::base {
namespace {

using namespace std::chrono_literals;

TEST(CancelToken, CancelReachesCopiesAndChildrenButNotParents) {
  CancelToken root;
  CancelToken copy = root;
  CancelToken child = root.Child();
  CancelToken grandchild = child.Child();
  CancelToken sibling = root.Child();

  // Cancels in the middle of the tree: the grandchild below must follow, while the root above and
  // the sibling beside it stay live.
  child.Cancel();
  EXPECT_TRUE(child.IsCancelled());
  EXPECT_TRUE(grandchild.IsCancelled());
  EXPECT_FALSE(root.IsCancelled());
  EXPECT_FALSE(sibling.IsCancelled());

  root.Cancel();
  ASSERT_TRUE(copy.Err().has_value());
  EXPECT_EQ(copy.Err()->message, "context canceled");
  EXPECT_NE(As<Cancelled>(*copy.Err()), nullptr);
  EXPECT_TRUE(sibling.IsCancelled());
  // A child made after the parent was cancelled starts cancelled.
  EXPECT_TRUE(root.Child().IsCancelled());
}

TEST(CancelToken, WaitForEndsAtCancelFromAnotherThread) {
  CancelToken tok;
  // The lambda holds a copy of the token, which shares its state with tok, so cancelling the copy
  // wakes the wait below.
  std::thread t([tok] {
    std::this_thread::sleep_for(20ms);
    tok.Cancel();
  });
  EXPECT_TRUE(tok.WaitFor(60s));
  t.join();
  EXPECT_FALSE(CancelToken().WaitFor(1ms));
  // A negative timeout counts as zero: the wait checks once and returns false.
  EXPECT_FALSE(CancelToken().WaitFor(-1s));
  // A wait "for ever" still ends at the cancellation.
  CancelToken forever = CancelToken().WithTimeout(CancelToken::Clock::duration::max());
  std::thread t2([forever] {
    std::this_thread::sleep_for(10ms);
    forever.Cancel();
  });
  EXPECT_TRUE(forever.WaitFor(CancelToken::Clock::duration::max()));
  t2.join();
}

TEST(CancelToken, DeadlineExpiresTokenAndIsInherited) {
  CancelToken root;
  CancelToken limited = root.WithTimeout(10ms);
  CancelToken inner = limited.WithTimeout(1h);  // cannot outlive its parent's limit
  ASSERT_TRUE(inner.Deadline().has_value());
  EXPECT_EQ(*inner.Deadline(), *limited.Deadline());

  // Nobody calls Cancel here. The 10 ms limit ends the wait, and it counts as the token's own end,
  // hence true.
  EXPECT_TRUE(inner.WaitFor(60s));
  ASSERT_TRUE(limited.Err().has_value());
  EXPECT_EQ(limited.Err()->message, "context deadline exceeded");
  EXPECT_NE(As<DeadlineExceeded>(*limited.Err()), nullptr);
  // Expiry and a deliberate stop must remain distinct kinds, so that callers can tell them apart.
  EXPECT_EQ(As<Cancelled>(*limited.Err()), nullptr);
  EXPECT_FALSE(root.IsCancelled());
  EXPECT_FALSE(root.Deadline().has_value());
}

}  // namespace
}  // namespace stewdesk::base
