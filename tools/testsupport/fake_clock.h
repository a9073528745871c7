// A clock for tests: both readings stand still until the test moves them.
#pragma once

#include <atomic>
#include <chrono>

#include "internal/base/clock.h"

namespace stewdesk::testsupport {

class FakeClock : public base::Clock {
 public:
  // 2026-01-01 00:00:00 UTC on the wall clock.
  static constexpr std::chrono::system_clock::time_point kStart{std::chrono::seconds(1767225600)};

  std::chrono::system_clock::time_point Now() const override { return kStart + elapsed(); }
  std::chrono::steady_clock::time_point Monotonic() const override {
    return std::chrono::steady_clock::time_point{} + elapsed();
  }
  // Moves both readings forward; safe while other threads read.
  void Advance(std::chrono::nanoseconds d) { elapsedNs_ += d.count(); }

 private:
  std::chrono::nanoseconds elapsed() const { return std::chrono::nanoseconds(elapsedNs_.load()); }
  std::atomic<int64_t> elapsedNs_{0};
};

}  // namespace stewdesk::testsupport
