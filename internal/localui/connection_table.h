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

  // What one open connection is doing. Its own thread writes the phase
  // without the table's lock (every request changes it three times; a
  // table-wide lock there is shared by every connection); the table reads
  // it only when it must choose connections to close.
  struct State {
    std::atomic<bool> close{false};  // set when the connection should close at its next wait
    std::atomic<ConnectionPhase> phase{ConnectionPhase::idle};
    std::atomic<Clock::rep> since{0};  // when the phase began
  };

  explicit ConnectionTable(size_t softLimit) : softLimit_(softLimit) {}

  // A new connection, idle since now; may ask older waiting ones to close.
  struct Entry {
    uint64_t id;
    std::shared_ptr<State> state;
    bool CloseRequested() const { return state->close.load(); }
  };
  Entry Open(Clock::time_point now);
  static void SetPhase(const Entry& e, ConnectionPhase phase, Clock::time_point now);
  void Close(const Entry& e);

  size_t OpenCount() const;

 private:
  void shedLocked(uint64_t fresh);

  const size_t softLimit_;
  mutable std::mutex mu_;
  std::map<uint64_t, std::shared_ptr<State>> conns_;  // GUARDED_BY mu_
  uint64_t nextID_ = 0;                               // GUARDED_BY mu_
  size_t closing_ = 0;  // asked to close, still open; GUARDED_BY mu_ (close is only set under it)
};

}  // namespace stewdesk::localui
