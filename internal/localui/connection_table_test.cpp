#include "internal/localui/connection_table.h"

#include <gtest/gtest.h>

namespace stewdesk::localui {
namespace {

using Clock = ConnectionTable::Clock;

TEST(ConnectionTable, ShedsTheLongestWaitingButNeverBusyOrFreshConnections) {
  ConnectionTable t(3);
  Clock::time_point t0{};
  auto ms = [&](int n) { return t0 + std::chrono::milliseconds(n); };
  auto idleOld = t.Open(ms(0));
  auto busy = t.Open(ms(1));
  auto slowHead = t.Open(ms(2));
  t.SetPhase(busy, ConnectionPhase::busy, ms(3));
  t.SetPhase(slowHead, ConnectionPhase::head, ms(4));
  // Within the limit nobody is asked to close.
  EXPECT_FALSE(idleOld.CloseRequested() || busy.CloseRequested() || slowHead.CloseRequested());

  // A fourth: the one idle the longest goes.
  auto fresh = t.Open(ms(10));
  EXPECT_TRUE(idleOld.CloseRequested());
  EXPECT_FALSE(busy.CloseRequested());
  EXPECT_FALSE(slowHead.CloseRequested());
  EXPECT_FALSE(fresh.CloseRequested());

  // While it is still closing, a fifth takes the slow head, not the busy
  // one and not the one before it, which is younger.
  auto fifth = t.Open(ms(20));
  EXPECT_TRUE(slowHead.CloseRequested());
  EXPECT_FALSE(busy.CloseRequested());
  EXPECT_FALSE(fresh.CloseRequested());
  EXPECT_FALSE(fifth.CloseRequested());

  t.Close(idleOld);
  t.Close(slowHead);
  EXPECT_EQ(t.OpenCount(), 3u);
  // Back within the limit: a connection that became idle stays.
  t.SetPhase(busy, ConnectionPhase::idle, ms(30));
  t.Close(fifth);
  auto sixth = t.Open(ms(40));
  EXPECT_FALSE(busy.CloseRequested() || fresh.CloseRequested() || sixth.CloseRequested());
}

TEST(ConnectionTable, AllBusyMeansNobodyIsAskedToClose) {
  ConnectionTable t(1);
  auto a = t.Open(Clock::time_point{});
  t.SetPhase(a, ConnectionPhase::busy, Clock::time_point{});
  auto b = t.Open(Clock::time_point{} + std::chrono::seconds(1));
  EXPECT_FALSE(a.CloseRequested());
  EXPECT_FALSE(b.CloseRequested());
  EXPECT_EQ(t.OpenCount(), 2u);
}

}  // namespace
}  // namespace stewdesk::localui
