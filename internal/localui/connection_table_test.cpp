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
  t.SetPhase(busy.id, ConnectionPhase::busy, ms(3));
  t.SetPhase(slowHead.id, ConnectionPhase::head, ms(4));
  // Within the limit nobody is asked to close.
  EXPECT_FALSE(idleOld.close->load() || busy.close->load() || slowHead.close->load());

  // A fourth: the one idle the longest goes.
  auto fresh = t.Open(ms(10));
  EXPECT_TRUE(idleOld.close->load());
  EXPECT_FALSE(busy.close->load());
  EXPECT_FALSE(slowHead.close->load());
  EXPECT_FALSE(fresh.close->load());

  // While it is still closing, a fifth takes the slow head, not the busy
  // one and not the one before it, which is younger.
  auto fifth = t.Open(ms(20));
  EXPECT_TRUE(slowHead.close->load());
  EXPECT_FALSE(busy.close->load());
  EXPECT_FALSE(fresh.close->load());
  EXPECT_FALSE(fifth.close->load());

  t.Close(idleOld.id);
  t.Close(slowHead.id);
  EXPECT_EQ(t.OpenCount(), 3u);
  // Back within the limit: a connection that became idle stays.
  t.SetPhase(busy.id, ConnectionPhase::idle, ms(30));
  t.Close(fifth.id);
  auto sixth = t.Open(ms(40));
  EXPECT_FALSE(busy.close->load() || fresh.close->load() || sixth.close->load());
}

TEST(ConnectionTable, AllBusyMeansNobodyIsAskedToClose) {
  ConnectionTable t(1);
  auto a = t.Open(Clock::time_point{});
  t.SetPhase(a.id, ConnectionPhase::busy, Clock::time_point{});
  auto b = t.Open(Clock::time_point{} + std::chrono::seconds(1));
  EXPECT_FALSE(a.close->load());
  EXPECT_FALSE(b.close->load());
  EXPECT_EQ(t.OpenCount(), 2u);
}

}  // namespace
}  // namespace stewdesk::localui
