// One accepted connection as the HTTP library's Stream: reads come from a
// buffer filled a block at a time, every wait is cut into short steps that
// give up when the connection is asked to close or the server stops, and
// the reading phase sets an overall deadline (for the request head) and a
// byte budget (for the head, then the body).
#pragma once

#include <httplib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace stewdesk::localui {

class ConnectionStream : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  // giveUp is asked at every step of a wait; true ends the wait as a
  // failure. REQUIRES: sock stays open while this is in use.
  ConnectionStream(intptr_t sock, std::function<bool()> giveUp, std::chrono::milliseconds readTimeout,
                   std::chrono::milliseconds writeTimeout);

  // Waits up to idleLimit for the first byte of the next request.
  bool WaitForRequest(std::chrono::milliseconds idleLimit);
  // Reads fail once the deadline has passed (Clock::time_point::max():
  // none) or once budget more bytes have been read.
  void SetDeadline(Clock::time_point deadline) { deadline_ = deadline; }
  void SetReadBudget(uint64_t budget) { budget_ = budget; }
  // Reads and drops what the client still sends, until it stops or the
  // time is up.
  void Drain(std::chrono::milliseconds limit);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  // Sends all of it or fails.
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return static_cast<socket_t>(sock_); }

 private:
  // Waits until bytes can be read, the deadline or the read timeout.
  bool waitToRead(Clock::time_point until);

  intptr_t sock_;
  std::function<bool()> giveUp_;
  std::chrono::milliseconds readTimeout_, writeTimeout_;
  Clock::time_point deadline_ = Clock::time_point::max();
  uint64_t budget_ = UINT64_MAX;
  std::array<char, 16384> buf_{};
  size_t begin_ = 0, end_ = 0;  // the unread part of buf_
  std::string remoteIP_, localIP_;
  int remotePort_ = 0, localPort_ = 0;
};

}  // namespace stewdesk::localui
