/*
 * Drives HTTP load from many threads and sums up the latencies. Curl wraps one reusable handle, so
 * a client's requests can share a connection. pollWhile gives each thread its own Curl and its own
 * latency list, and merges the lists after joining; poll is the same with a deadline as the
 * condition. setLatencies turns the merged list into the figures that printLoad shows.
 */
#include "tools/studiobench/http_load.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace stewdesk::studiobench {

namespace {

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

// Appends without clearing, so a string passed for several requests collects all their bodies.
size_t keep(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

}  // namespace

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The handle keeps only a pointer to the header list, so the list must live as long as requests
// are made; the destructor frees it.
Curl::Curl(const std::string& token) {
  headers = curl_slist_append(headers, ("X-KV-CSRF: " + token).c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 30000L);
  // Without this libcurl sets and restores the SIGPIPE handler around every
  // transfer: two sigaction calls that take a process-wide lock, which with
  // hundreds of client threads cost more than the server's own work (and
  // slow the server, which shares the process). Sends on Linux do not raise
  // SIGPIPE anyway (MSG_NOSIGNAL).
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
}

Curl::~Curl() {
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
}

long Curl::perform(const std::string& url, const std::string* body, std::string* answer) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Set on each call because the handle is reused, and the previous request may have wanted the
  // other callback.
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, answer ? keep : discard);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, answer);
  if (body) {
    // Switches the handle to POST. libcurl does not copy the text, so body must outlive the
    // transfer, and it measures the length up to the first zero byte.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->c_str());
  } else {
    // Returns the handle to GET in case the last request was a POST.
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  if (curl_easy_perform(h) != CURLE_OK) return 0;
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

void setLatencies(LoadResult& r, std::vector<double> latencies) {
  std::sort(latencies.begin(), latencies.end());
  r.requests = static_cast<int64_t>(latencies.size());
  // Without samples the percentiles and max keep their old values.
  if (latencies.empty()) return;
  // With an even count this is the upper of the two middle values: index 2 of 4.
  r.p50 = latencies[latencies.size() / 2];
  // For 200 samples this is index 198, the second largest; for 100 it is the maximum.
  r.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
  r.max = latencies.back();
}

LoadResult pollWhile(const std::string& url, const std::string& token, int clients,
                     const std::function<bool()>& keepGoing, std::chrono::milliseconds pause) {
  // One list per client, each written by its own thread alone, so no lock distorts the timing.
  // keepGoing, in contrast, is called from all client threads at once and must allow that.
  std::vector<std::vector<double>> lat(clients);
  std::atomic<int64_t> errors{0};
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&, i] {
      Curl c(token);
      while (keepGoing()) {
        auto t0 = Clock::now();
        long status = c.perform(url);
        // Failed requests are timed and counted too; the pause comes afterwards and stays out of
        // the latency.
        lat[i].push_back(ms(Clock::now() - t0));
        if (status != 200) ++errors;
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
      }
    });
  }
  for (auto& t : threads) t.join();
  LoadResult r;
  r.seconds = ms(Clock::now() - start) / 1000;
  std::vector<double> all;
  for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
  setLatencies(r, std::move(all));
  r.fewestPerClient = lat.empty() ? 0 : static_cast<int64_t>(lat[0].size());
  for (auto& l : lat) r.fewestPerClient = std::min(r.fewestPerClient, static_cast<int64_t>(l.size()));
  r.errors = errors;
  return r;
}

LoadResult poll(const std::string& url, const std::string& token, int clients, double seconds,
                std::chrono::milliseconds pause) {
  // Fixed before the threads start. A request under way at the deadline still finishes, so the
  // measured time can run past seconds.
  auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  return pollWhile(url, token, clients, [end] { return Clock::now() < end; }, pause);
}

void printLoad(const char* name, const LoadResult& r) {
  std::printf("  %-26s %9.0f req/s  p50 %6.2f ms  p99 %6.2f ms  max %7.2f ms  errors %lld (of %lld)\n", name,
              r.requests / r.seconds, r.p50, r.p99, r.max, static_cast<long long>(r.errors),
              static_cast<long long>(r.requests));
}

}  // namespace stewdesk::studiobench
