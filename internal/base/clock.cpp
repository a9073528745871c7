/*
 * Passes the standard library's system and steady clocks through the Clock interface.
 */
#include "internal/base/clock.h"

namespace stewdesk::base {
namespace {

class SystemClock : public Clock {
 public:
  std::chrono::system_clock::time_point Now() const override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point Monotonic() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

const Clock& RealClock() {
  // Built on the first call; C++ makes this initialization thread-safe, and the object has no
  // state to share.
  static const SystemClock clock;
  return clock;
}

}  // namespace stewdesk::base
