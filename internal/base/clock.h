// The clocks the program reads, behind one interface so that tests can set
// the time. The real one is RealClock(); fakes live in tools/testsupport.
#pragma once

#include <chrono>

namespace stewdesk::base {

class Clock {
 public:
  virtual ~Clock() = default;
  // The wall clock: what dates in records and file names are made from.
  virtual std::chrono::system_clock::time_point Now() const = 0;
  // A clock that never goes back: what time limits are measured with.
  virtual std::chrono::steady_clock::time_point Monotonic() const = 0;
};

// The system's clocks; lives for the whole process, safe from any thread.
const Clock& RealClock();

}  // namespace stewdesk::base
