// The task queue the HTTP library hands each accepted connection to: a
// connection runs at once on an idle thread or on a new one, up to
// maxThreads; only beyond that does it wait in line. Threads that stay
// idle for a while end, down to minThreads. A fixed pool would leave a
// fresh request queued behind connections that hold their thread while
// sending nothing (keep-alive pollers between polls, slow clients).
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace stewdesk::localui {

class ConnectionPool : public httplib::TaskQueue {
 public:
  ConnectionPool(size_t minThreads, size_t maxThreads);
  ~ConnectionPool() override;

  void enqueue(std::function<void()> fn) override;
  // Runs what is queued, then waits for every thread to end.
  void shutdown() override;

 private:
  struct Worker {
    std::thread thread;
    bool ended = false;  // GUARDED_BY mu_; the thread only returns after this
  };
  void work(Worker* self);
  // Joins the threads that have ended. REQUIRES: mu_ held.
  void reapLocked();

  const size_t minThreads_, maxThreads_;
  std::mutex mu_;
  std::condition_variable jobReady_;
  std::list<Worker> workers_;               // GUARDED_BY mu_
  std::deque<std::function<void()>> jobs_;  // GUARDED_BY mu_
  size_t threads_ = 0;                      // GUARDED_BY mu_
  size_t idle_ = 0;                         // GUARDED_BY mu_
  bool stopping_ = false;                   // GUARDED_BY mu_
};

}  // namespace stewdesk::localui
