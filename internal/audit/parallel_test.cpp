#include "internal/audit/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>

namespace stewdesk::audit {
namespace {

// A task that runs out of memory on a worker thread must not end the
// process: the exception comes back to the caller, after every thread ended.
TEST(RunTasks, ATaskExceptionReachesTheCaller) {
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    std::atomic<int> running{0};
    std::atomic<int> ran{0};
    auto task = [&](size_t i) {
      ++running;
      ++ran;
      --running;
      if (i == 3) throw std::bad_alloc();
    };
    EXPECT_THROW(RunTasks(1000, threads, task), std::bad_alloc);
    EXPECT_EQ(running.load(), 0);
    if (threads == 1) {
      EXPECT_EQ(ran.load(), 4);  // nothing after the failed task
    }
  }
}

}  // namespace
}  // namespace stewdesk::audit
