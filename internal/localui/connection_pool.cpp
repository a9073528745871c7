#include "internal/localui/connection_pool.h"

#include <thread>

namespace stewdesk::localui {

namespace {

// How long a thread beyond the minimum waits for work before it ends.
constexpr auto kIdleThreadLife = std::chrono::seconds(10);

}  // namespace

ConnectionPool::ConnectionPool(size_t minThreads, size_t maxThreads)
    : minThreads_(minThreads), maxThreads_(maxThreads < 1 ? 1 : maxThreads) {}

ConnectionPool::~ConnectionPool() { shutdown(); }

void ConnectionPool::enqueue(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  jobs_.push_back(std::move(fn));
  if (idle_ >= jobs_.size() || threads_ >= maxThreads_) {
    jobReady_.notify_one();
    return;
  }
  ++threads_;
  ++idle_;  // counts as idle until it takes a job
  std::thread([this] { work(); }).detach();
}

void ConnectionPool::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    bool woke = jobReady_.wait_for(lock, kIdleThreadLife, [&] { return !jobs_.empty() || stopping_; });
    if (!woke && threads_ > minThreads_) break;
    if (jobs_.empty()) {
      if (stopping_) break;
      continue;
    }
    auto fn = std::move(jobs_.front());
    jobs_.pop_front();
    --idle_;
    lock.unlock();
    fn();
    fn = nullptr;
    lock.lock();
    ++idle_;
  }
  --idle_;
  --threads_;
  // Notified as the thread ends, so shutdown (and the destructor) cannot
  // return while this thread still touches the pool.
  std::notify_all_at_thread_exit(threadEnded_, std::move(lock));
}

void ConnectionPool::shutdown() {
  std::unique_lock lock(mu_);
  stopping_ = true;
  jobReady_.notify_all();
  threadEnded_.wait(lock, [&] { return threads_ == 0; });
}

}  // namespace stewdesk::localui
