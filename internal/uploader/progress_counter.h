// Counts the bytes of a file body as it is sent and reports them in
// batches: when 256 KiB have gathered, when 150 ms have passed since the
// last report, or at the end. The first batch is always reported at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "internal/base/clock.h"

namespace stewdesk::uploader {

class ProgressCounter {
 public:
  static constexpr int64_t kBatchBytes = 262144;
  static constexpr std::chrono::milliseconds kInterval{150};

  // clock measures the interval (its monotonic reading); it must outlive
  // the counter.
  explicit ProgressCounter(std::function<void(int64_t)> report, const base::Clock& clock = base::RealClock());

  // After a read of n bytes (n may be 0); atEnd when the read also hit the
  // end or failed.
  void Read(int64_t n, bool atEnd);

 private:
  std::function<void(int64_t)> report_;
  const base::Clock& clock_;
  int64_t pending_ = 0;
  // No report yet counts as one long ago, whatever the clock reads.
  bool reportedOnce_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace stewdesk::uploader
