/*
 * Carries the HTTP library's reads and writes on one socket. read() serves bytes from buf_ and
 * turns to the socket only when the range from begin_ to end_ is empty. waitToRead() does the
 * waiting for read(), WaitForRequest() and Drain(); a true from giveUp_ or a passed deadline_ ends
 * it. The byte budget is charged in read() alone, and write() heeds neither limit.
 */
#include "internal/localui/connection_stream.h"

#include <algorithm>
#include <cstring>

#include "internal/localui/connection_io.h"

namespace stewdesk::localui {

namespace {

// Waits are cut into steps this long, so that a close request or a
// stopping server is seen within one step.
constexpr auto kWaitStep = std::chrono::milliseconds(20);

// A time already past gives 0, a check without waiting; 7.9 ms left gives 7, and 500 ms gives 20.
int stepMillis(ConnectionStream::Clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - ConnectionStream::Clock::now());
  return static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), kWaitStep).count());
}

}  // namespace

ConnectionStream::ConnectionStream(intptr_t sock, std::function<bool()> giveUp, std::chrono::milliseconds readTimeout,
                                   std::chrono::milliseconds writeTimeout)
    : sock_(sock), giveUp_(std::move(giveUp)), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {
  peerAddress(sock, remoteIP_, remotePort_);
  localAddress(sock, localIP_, localPort_);
}

bool ConnectionStream::waitToRead(Clock::time_point until) {
  if (begin_ < end_) return true;
  // The earlier limit wins. The socket is asked before the clock, so bytes already there are found
  // even when the limit has passed.
  until = std::min(until, deadline_);
  for (;;) {
    if (giveUp_ && giveUp_()) return false;
    int step = stepMillis(until);
    WaitResult w = waitReadable(sock_, step);
    if (w == WaitResult::ready) return true;
    if (w == WaitResult::failed || Clock::now() >= until) return false;
  }
}

bool ConnectionStream::WaitForRequest(std::chrono::milliseconds idleLimit) {
  auto saved = deadline_;
  // A deadline still set from earlier reading would cut the idle wait short.
  deadline_ = Clock::time_point::max();
  bool ok = waitToRead(Clock::now() + idleLimit);
  deadline_ = saved;
  return ok;
}

void ConnectionStream::Drain(std::chrono::milliseconds limit) {
  auto until = Clock::now() + limit;
  deadline_ = Clock::time_point::max();
  // With bytes left in buf_, waitToRead() would return true without looking at the socket.
  begin_ = end_ = 0;
  while (waitToRead(until)) {
    if (receiveSome(sock_, buf_.data(), buf_.size()) <= 0) return;
  }
}

bool ConnectionStream::is_readable() const {
  return begin_ < end_ || waitReadable(sock_, static_cast<int>(readTimeout_.count())) == WaitResult::ready;
}

bool ConnectionStream::is_writable() const {
  return waitWritable(sock_, static_cast<int>(writeTimeout_.count())) == WaitResult::ready;
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  if (size == 0) return 0;
  // An error, since 0 would read as the end of the stream.
  if (budget_ == 0) return -1;
  size = static_cast<size_t>(std::min<uint64_t>(size, budget_));
  if (begin_ == end_) {
    if (!waitToRead(Clock::now() + readTimeout_)) return -1;
    if (size >= buf_.size()) {
      // A large read (the body) goes straight to the caller.
      int64_t n = receiveSome(sock_, ptr, size);
      if (n > 0) budget_ -= static_cast<uint64_t>(n);
      return static_cast<ssize_t>(n);
    }
    // This may take in more than size; the budget is charged for what is handed out below. Asked
    // for 100 with 300 arriving, it charges 100 and leaves 200 for the next read.
    int64_t n = receiveSome(sock_, buf_.data(), buf_.size());
    if (n <= 0) return static_cast<ssize_t>(n);
    begin_ = 0;
    end_ = static_cast<size_t>(n);
  }
  size_t n = std::min(size, end_ - begin_);
  std::memcpy(ptr, buf_.data() + begin_, n);
  begin_ += n;
  budget_ -= n;
  return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    if (!is_writable()) return -1;
    int64_t n = sendSome(sock_, ptr + sent, size - sent);
    if (n <= 0) return -1;
    sent += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  ip = remoteIP_;
  port = remotePort_;
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  ip = localIP_;
  port = localPort_;
}

}  // namespace stewdesk::localui
