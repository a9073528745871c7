#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal/localui/server.h"
#include "tools/studiobench/http_load.h"
#include "tools/studiobench/modes.h"
#include "tools/studiobench/serving_studio.h"

namespace stewdesk::studiobench {

namespace {

// Connections that send a request head that never ends, one byte a second
// each; one the server closes is opened again, so the count stays.
class SlowClients {
 public:
  SlowClients(int port, int count) : port_(port), conns_(count) {
    for (auto& c : conns_) open(c);
    driver_ = std::thread([this] { drive(); });
  }
  ~SlowClients() {
    stop_ = true;
    driver_.join();
    for (auto& c : conns_) ::close(c.fd);
  }
  int64_t Reopened() const { return reopened_; }

 private:
  struct Conn {
    int fd = -1;
    size_t sent = 0;
  };

  void open(Conn& c) {
    if (c.fd >= 0) ::close(c.fd);
    c.fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    c.sent = 0;
  }

  char next(const Conn& c) const {
    static const std::string head = "GET /api/config HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    return c.sent < head.size() ? head[c.sent] : 'a';
  }

  void drive() {
    while (!stop_) {
      auto tick = Clock::now();
      for (auto& c : conns_) {
        pollfd p{c.fd, POLLIN, 0};
        char byte = next(c);
        // An answer or a close from the server: this one is over.
        if (poll(&p, 1, 0) > 0 || send(c.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
          open(c);
          ++reopened_;
          continue;
        }
        ++c.sent;
      }
      while (!stop_ && Clock::now() - tick < std::chrono::seconds(1)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }

  int port_;
  std::vector<Conn> conns_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> reopened_{0};
  std::thread driver_;
};

// GET url on a fresh connection every 20 ms for the time given.
LoadResult probeFresh(const std::string& url, const std::string& token, double seconds) {
  std::vector<double> lat;
  LoadResult r;
  auto start = Clock::now();
  auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end) {
    Curl c(token);
    curl_easy_setopt(c.h, CURLOPT_TIMEOUT_MS, 10000L);
    auto t0 = Clock::now();
    if (c.perform(url) != 200) ++r.errors;
    lat.push_back(ms(Clock::now() - t0));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  r.seconds = ms(Clock::now() - start) / 1000;
  setLatencies(r, std::move(lat));
  return r;
}

void printProbe(const char* name, const LoadResult& r) {
  std::printf("  %-40s p50 %8.2f ms  p99 %8.2f ms  max %8.2f ms  failed %lld of %lld\n", name, r.p50, r.p99, r.max,
              static_cast<long long>(r.errors), static_cast<long long>(r.requests));
}

}  // namespace

int RunSlowClients(const SlowClientsOptions& o) {
  auto server = localui::NewServer({});
  if (!server) {
    std::fprintf(stderr, "%s\n", server.error().message.c_str());
    return 1;
  }
  auto serving = ServingStudio::Start(**server);
  if (!serving) {
    std::fprintf(stderr, "%s\n", serving.error().message.c_str());
    return 1;
  }
  const std::string url = (*serving)->Base() + "/api/config";
  const std::string& token = (*server)->csrfToken;
  int port = std::stoi((*serving)->Base().substr((*serving)->Base().rfind(':') + 1));

  std::printf("GET /api/config on a fresh connection every 20 ms for %.0f s:\n", o.seconds);
  LoadResult quiet = probeFresh(url, token, o.seconds);
  printProbe("no other connections (baseline)", quiet);
  {
    SlowClients slow(port, o.slowConnections);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    LoadResult loaded = probeFresh(url, token, o.seconds);
    std::string name = "with " + std::to_string(o.slowConnections) + " slow connections open";
    printProbe(name.c_str(), loaded);
    std::printf("    slow connections closed by the server and opened again: %lld; p99 ratio %.2f\n",
                static_cast<long long>(slow.Reopened()), loaded.p99 / quiet.p99);
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));

  std::printf("keep-alive clients polling GET /api/config %d ms apart for %.0f s:\n", o.pauseMs, o.seconds);
  auto pause = std::chrono::milliseconds(o.pauseMs);
  LoadResult few = poll(url, token, o.fewPollers, o.seconds, pause);
  LoadResult many = poll(url, token, o.pollers, o.seconds, pause);
  printLoad((std::to_string(o.fewPollers) + " pollers (baseline)").c_str(), few);
  printLoad((std::to_string(o.pollers) + " pollers").c_str(), many);
  std::printf("  p99 ratio %d/%d: %.2f; requests of the least served poller: %lld at %d, %lld at %d\n", o.pollers,
              o.fewPollers, many.p99 / few.p99, static_cast<long long>(few.fewestPerClient), o.fewPollers,
              static_cast<long long>(many.fewestPerClient), o.pollers);
  return 0;
}

}  // namespace stewdesk::studiobench
