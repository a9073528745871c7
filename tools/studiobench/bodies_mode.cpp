/*
 * Measures how far the process's memory grows while many clients post large bodies at once.
 * RunBodies starts a server in this process, warms it up, notes the idle memory and then runs
 * three bursts: a real route with the token, a route that just accepts the body, and the real
 * route without the token. Each burst uses one thread and one curl handle per client, and report
 * sets its peak against the idle figure. Clients and server share the process, so the clients
 * generate their bodies piecemeal to stay out of the measurement.
 */
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/localui/replies.h"
#include "internal/localui/server.h"
#include "tools/studiobench/http_load.h"
#include "tools/studiobench/modes.h"
#include "tools/studiobench/serving_studio.h"
#include "tools/testsupport/bench_memory.h"

namespace stewdesk::studiobench {

namespace {

using localui::Request;
using localui::Response;
using localui::Server;

// Takes the body and answers its size: what a route that accepts a large
// body costs before its own work begins.
void acceptBody(Server&, const Request& req, Response& resp) {
  localui::writeJSON(resp, 200, base::Json::Int(static_cast<int64_t>(req.body.size())));
}

// A JSON body of `total` bytes, {"pad":"xxx…"}, made as curl asks for it,
// so the clients hold none of it.
struct Source {
  int64_t total;
  int64_t off = 0;
};

// Read callback for libcurl. Each byte follows from its offset alone, so the chunk sizes curl
// picks do not matter. With total 12, offsets 0 to 7 are the head, 8 and 9 are 'x', and 10 and 11
// are the tail. Once off reaches total it returns 0, which ends the body.
size_t produce(char* buf, size_t size, size_t n, void* p) {
  static constexpr std::string_view kHead = "{\"pad\":\"", kTail = "\"}";
  auto* s = static_cast<Source*>(p);
  size_t k = static_cast<size_t>(std::min<int64_t>(s->total - s->off, static_cast<int64_t>(size * n)));
  for (size_t i = 0; i < k; ++i) {
    int64_t at = s->off + static_cast<int64_t>(i);
    int64_t fromEnd = s->total - at;
    if (at < static_cast<int64_t>(kHead.size())) {
      buf[i] = kHead[static_cast<size_t>(at)];
    } else if (fromEnd <= static_cast<int64_t>(kTail.size())) {
      buf[i] = kTail[kTail.size() - static_cast<size_t>(fromEnd)];
    } else {
      buf[i] = 'x';
    }
  }
  s->off += static_cast<int64_t>(k);
  return k;
}

// Must report the full size as taken; a smaller count makes libcurl abort the transfer.
size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

struct Burst {
  double peakMiB = 0;
  double afterMiB = 0;
  double seconds = 0;
  std::vector<long> statuses;
};

// Sends one POST from each client at the same time and waits for them all. An empty token leaves
// the header out.
Burst burst(const std::string& url, const std::string& token, int clients, int64_t bytes) {
  // Done before the threads start, so the peak read at the end belongs to this burst and not to an
  // earlier one.
  testsupport::ResetPeakMemory();
  Burst b;
  // Sized up front so that each thread writes its own element without a lock and nothing
  // reallocates.
  b.statuses.resize(clients);
  auto t0 = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&, i] {
      CURL* c = curl_easy_init();
      curl_slist* h = nullptr;
      if (!token.empty()) h = curl_slist_append(h, ("X-KV-CSRF: " + token).c_str());
      h = curl_slist_append(h, "Content-Type: application/json");
      Source src{bytes};
      curl_easy_setopt(c, CURLOPT_URL, url.c_str());
      curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
      curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      // Announces the length, so the body goes out with a Content-Length although it comes from a
      // callback.
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes));
      curl_easy_setopt(c, CURLOPT_READFUNCTION, produce);
      curl_easy_setopt(c, CURLOPT_READDATA, &src);
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 300000L);
      long status = 0;
      // A failed transfer leaves status at 0, which the report then lists like any other status.
      if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
      b.statuses[i] = status;
      curl_slist_free_all(h);
      curl_easy_cleanup(c);
    });
  }
  for (auto& t : threads) t.join();
  // Taken before the pause below, so that second is not counted.
  b.seconds = ms(Clock::now() - t0) / 1000;
  b.peakMiB = testsupport::ProcessStatusKiB("VmHWM:") / 1024.0;
  // Gives the process a moment to release memory before the resident size is read.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  b.afterMiB = testsupport::ProcessStatusKiB("VmRSS:") / 1024.0;
  return b;
}

void report(const char* name, const Burst& b, double idleMiB, int clients, int64_t bytes) {
  std::vector<long> s = b.statuses;
  // Sorting brings equal statuses together so that runs can be counted: 200, 413, 200 becomes
  // "2x200, 1x413".
  std::sort(s.begin(), s.end());
  std::string statuses;
  for (size_t i = 0; i < s.size();) {
    size_t j = i;
    while (j < s.size() && s[j] == s[i]) ++j;
    statuses += (statuses.empty() ? "" : ", ") + std::to_string(j - i) + "x" + std::to_string(s[i]);
    i = j;
  }
  // Body bytes of the whole burst: 20 clients with 50,000,000 bytes each make about 954 MiB.
  double inFlightMiB = static_cast<double>(clients) * static_cast<double>(bytes) / 1048576.0;
  std::printf("  %-44s peak %7.0f MiB (+%6.0f over idle = %.2fx the %.0f MiB sent)  after %6.0f MiB  %.1f s  [%s]\n",
              name, b.peakMiB, b.peakMiB - idleMiB, (b.peakMiB - idleMiB) / inFlightMiB, inFlightMiB, b.afterMiB,
              b.seconds, statuses.c_str());
}

}  // namespace

int RunBodies(const BodiesOptions& o) {
  auto server = localui::NewServer({});
  if (!server) {
    std::fprintf(stderr, "%s\n", server.error().message.c_str());
    return 1;
  }
  (*server)->routes.push_back({"POST", "/api/bench/accept", acceptBody, size_t{64} << 20});
  // Declared after server, so it is destroyed first, while the server it refers to still exists.
  auto serving = ServingStudio::Start(**server);
  if (!serving) {
    std::fprintf(stderr, "%s\n", serving.error().message.c_str());
    return 1;
  }
  const std::string& base = (*serving)->Base();
  const std::string& token = (*server)->csrfToken;

  // Warm the server's threads and the clients' library first.
  burst(base + "/api/bench/accept", token, 4, 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Read once, after the warm-up. Memory still held from one burst therefore counts as growth in
  // the next.
  double idle = testsupport::ProcessStatusKiB("VmRSS:") / 1024.0;
  std::printf("bodies of %.1f MB; idle %.0f MiB resident\n", o.bodyBytes / 1e6, idle);
  Burst plan = burst(base + "/api/plan", token, o.authenticated, o.bodyBytes);
  report((std::to_string(o.authenticated) + " with token, POST /api/plan").c_str(), plan, idle, o.authenticated,
         o.bodyBytes);
  Burst accepted = burst(base + "/api/bench/accept", token, o.authenticated, o.bodyBytes);
  report((std::to_string(o.authenticated) + " with token, accepted (64 MiB route)").c_str(), accepted, idle,
         o.authenticated, o.bodyBytes);
  Burst refused = burst(base + "/api/plan", "", o.unauthenticated, o.bodyBytes);
  report((std::to_string(o.unauthenticated) + " without token, POST /api/plan").c_str(), refused, idle,
         o.unauthenticated, o.bodyBytes);
  // Success means the bursts ran; the HTTP statuses show up in the report but do not affect the
  // exit code.
  return 0;
}

}  // namespace stewdesk::studiobench
