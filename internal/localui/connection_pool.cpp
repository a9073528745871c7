#include "internal/localui/connection_pool.h"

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
  reapLocked();
  jobs_.push_back(std::move(fn));
  if (idle_ >= jobs_.size() || threads_ >= maxThreads_) {
    jobReady_.notify_one();
    return;
  }
  ++threads_;
  ++idle_;  // counts as idle until it takes a job
  Worker& w = workers_.emplace_back();
  w.thread = std::thread([this, self = &w] { work(self); });
}

void ConnectionPool::reapLocked() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (!it->ended) {
      ++it;
      continue;
    }
    // It has set `ended` under the lock this thread now holds: all it
    // has left is to return.
    it->thread.join();
    it = workers_.erase(it);
  }
}

void ConnectionPool::work(Worker* self) {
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
  self->ended = true;
}

void ConnectionPool::shutdown() {
  std::list<Worker> all;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    jobReady_.notify_all();
    all.swap(workers_);
  }
  // The threads run what is queued and end; they need the lock to do so.
  for (auto& w : all) w.thread.join();
}

}  // namespace stewdesk::localui
