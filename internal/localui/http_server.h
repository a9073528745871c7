// The Studio's HTTP listener: cpp-httplib bound to one loopback address,
// every request turned into a Request, answered by Server::Handler and
// written back. Each connection has a thread of its own (up to
// HTTPServerConfig::maxWorkerThreads); the request head must arrive within a
// deadline, and when more than HTTPServerConfig::softConnectionLimit
// connections are open the ones that wait longest without a request are
// closed, so a fresh request always finds a thread. The guard, the route and the declared body length are
// checked on the head before any body is read; a body is read once, into
// the request, within its route's limit. A request whose client goes away
// while it runs has its cancel token cancelled.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace stewdesk::localui {

struct Server;

// The limits of the listener's connections. serve uses the defaults;
// tests shorten the times to see them enforced.
struct HTTPServerConfig {
  // The whole request line and headers must arrive within this time of
  // the first byte, and within this many bytes.
  std::chrono::milliseconds headDeadline = std::chrono::seconds(5);
  uint64_t maxHeadBytes = 64 * 1024;
  // Each read and write of a request in progress.
  std::chrono::milliseconds readTimeout = std::chrono::seconds(5);
  std::chrono::milliseconds writeTimeout = std::chrono::seconds(5);
  // Idle keep-alive connections are closed after this, which also bounds
  // how long a shutdown waits for them.
  std::chrono::milliseconds keepAliveIdle = std::chrono::seconds(2);
  // Requests one connection may carry before it is closed.
  size_t keepAliveRequests = 1000;
  // Threads kept for connections, and the most there may be (each open
  // connection holds one).
  size_t minWorkerThreads = 8;
  size_t maxWorkerThreads = 512;
  // Above this many open connections, idle and slow ones are closed.
  size_t softConnectionLimit = 256;
};

struct ListenAddress {
  std::string host;  // "127.0.0.1", "localhost" or "::1"
  int port = 0;      // 0 = a free port chosen at bind time
};

// "host:port", ":port" (= 127.0.0.1:port) or "[::1]:port". Any host that
// is not a loopback name is refused: the page token would otherwise be
// open to the whole network.
base::Result<ListenAddress> parseListenAddress(std::string_view addr);

// "127.0.0.1:8787", "[::1]:8787".
std::string formatHostPort(const ListenAddress& a);

class HTTPServer {
 public:
  explicit HTTPServer(Server& s, HTTPServerConfig cfg = {});
  ~HTTPServer();
  HTTPServer(const HTTPServer&) = delete;
  HTTPServer& operator=(const HTTPServer&) = delete;

  // Binds the address; the result has the real port.
  base::Result<ListenAddress> Bind(const ListenAddress& addr);
  // Serves until Stop; fails when serving could not start.
  base::Status Serve();
  // Stops accepting, lets running requests finish and makes Serve return.
  // Safe from any thread, also before Serve runs.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace stewdesk::localui
