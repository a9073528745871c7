/*
 * Adds up byte counts and passes each batch to the callback, clearing the sum after every report
 * so that no byte is reported twice.
 */
#include "internal/uploader/progress_counter.h"

namespace stewdesk::uploader {

ProgressCounter::ProgressCounter(std::function<void(int64_t)> report, const base::Clock& clock)
    : report_(std::move(report)), clock_(clock) {}

void ProgressCounter::Read(int64_t n, bool atEnd) {
  if (n > 0) {
    pending_ += n;
    auto now = clock_.Monotonic();
    if (pending_ >= kBatchBytes || !reportedOnce_ || now - last_ >= kInterval || atEnd) {
      if (report_) report_(pending_);
      pending_ = 0;
      last_ = now;
      reportedOnce_ = true;
    }
    return;
  }
  // A closing read may bring no bytes of its own, so the remainder goes out here.
  if (atEnd && pending_ > 0) {
    if (report_) report_(pending_);
    pending_ = 0;
    last_ = clock_.Monotonic();
    reportedOnce_ = true;
  }
}

}  // namespace stewdesk::uploader
