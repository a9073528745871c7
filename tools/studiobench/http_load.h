// Load for the Studio benchmarks: clients with their own keep-alive
// connection polling one address, with latency percentiles and errors.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace stewdesk::studiobench {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d);

// One libcurl handle sending the Studio's token with every request.
struct Curl {
  CURL* h = curl_easy_init();
  curl_slist* headers = nullptr;
  explicit Curl(const std::string& token);
  ~Curl();
  Curl(const Curl&) = delete;
  Curl& operator=(const Curl&) = delete;
  // The status, 0 on a failed exchange; the answer's body goes to answer
  // when given, else nowhere.
  long perform(const std::string& url, const std::string* body = nullptr, std::string* answer = nullptr);
};

struct LoadResult {
  int64_t requests = 0;
  int64_t errors = 0;
  double seconds = 0;
  double p50 = 0, p99 = 0, max = 0;
  int64_t fewestPerClient = 0;  // requests of the client that got the fewest answered
};

// Sets requests, p50, p99 and max from the latencies in ms (sorted here).
void setLatencies(LoadResult& r, std::vector<double> latencies);

// clients threads poll url until keepGoing() turns false (checked before
// every request), each waiting pause between its requests (zero: back to
// back); any answer but 200 counts as an error.
LoadResult pollWhile(const std::string& url, const std::string& token, int clients,
                     const std::function<bool()>& keepGoing, std::chrono::milliseconds pause = {});
// The same for a fixed time.
LoadResult poll(const std::string& url, const std::string& token, int clients, double seconds,
                std::chrono::milliseconds pause = {});

void printLoad(const char* name, const LoadResult& r);

}  // namespace stewdesk::studiobench
