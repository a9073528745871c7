// The Studio's open connections and what each is doing, so that clients
// which hold a connection without using it cannot crowd out a fresh
// request: when more than the soft limit are open, the connections that
// wait longest for a request (idle keep-alive ones, or ones still sending
// their request head) are asked to close, oldest first; a connection
// whose request is being answered is never asked. Thread-safe; time is
// passed in so the decisions can be tested.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace stewdesk::localui {

enum class ConnectionPhase {
  idle,  // waiting for the first byte of a request
  head,  // reading the request line and headers
  busy,  // the request is being read, answered or written
};

class ConnectionTable {
 public:
  using Clock = std::chrono::steady_clock;

  // Set when the connection should close at its next wait.
  using CloseFlag = std::shared_ptr<std::atomic<bool>>;

  explicit ConnectionTable(size_t softLimit) : softLimit_(softLimit) {}

  // A new connection, idle since now; may ask older waiting ones to close.
  struct Entry {
    uint64_t id;
    CloseFlag close;
  };
  Entry Open(Clock::time_point now);
  void SetPhase(uint64_t id, ConnectionPhase phase, Clock::time_point now);
  void Close(uint64_t id);

  size_t OpenCount() const;

 private:
  struct Conn {
    ConnectionPhase phase = ConnectionPhase::idle;
    Clock::time_point since;
    CloseFlag close;
  };
  void shedLocked(uint64_t fresh);

  const size_t softLimit_;
  mutable std::mutex mu_;
  std::map<uint64_t, Conn> conns_;  // GUARDED_BY mu_
  uint64_t nextID_ = 0;             // GUARDED_BY mu_
  size_t closing_ = 0;              // asked to close, still open; GUARDED_BY mu_
};

}  // namespace stewdesk::localui
