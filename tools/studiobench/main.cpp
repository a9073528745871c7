// studiobench: how fast the Studio answers over a real socket.
//
//   studiobench [--seconds 10] [--clients 64] [--inspect-runs 5] [--replay path]
//   studiobench --mode bodies [--body-mb 50] [--clients 20] [--unauthenticated 100]
//   studiobench --mode slow-clients [--seconds 5] [--slow 500] [--clients 200] [--pause-ms 10]
//
// Default mode ("inspect"):
// 1. Writes a synthetic replay of about 30 MB (unless --replay names one),
//    times POST /api/replays/inspect on it against the same audit called
//    directly (the baseline), and prints both and their ratio.
// 2. Runs --clients threads, each with its own keep-alive connection,
//    polling GET /api/config for --seconds, and the same load on a route that
//    does nothing (the baseline): requests per second, p50 and p99 latency
//    and errors for both.
// "bodies": peak memory of concurrent large bodies (modes.h).
// "slow-clients": latency with slow connections open and with many
// keep-alive pollers (modes.h).
// The server is the Studio's own (Server + HTTPServer) on 127.0.0.1, with
// HOME pointed at a temporary folder so nothing of the user's is touched.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "internal/audit/report.h"
#include "internal/base/flags.h"
#include "internal/localui/http_server.h"
#include "internal/localui/replies.h"
#include "internal/localui/server.h"
#include "tools/studiobench/http_load.h"
#include "tools/studiobench/modes.h"
#include "tools/studiobench/serving_studio.h"
#include "tools/rpywriter/rpywriter.h"
#include "tools/testsupport/tempdir.h"

namespace {

using stewdesk::studiobench::Clock;
using stewdesk::studiobench::Curl;
using stewdesk::studiobench::LoadResult;
using stewdesk::studiobench::ms;
using stewdesk::studiobench::poll;
using stewdesk::studiobench::printLoad;
using stewdesk::localui::Request;
using stewdesk::localui::Response;
using stewdesk::localui::Server;

void noop(Server&, const Request&, Response& resp) { stewdesk::localui::writeJSON(resp, 200, stewdesk::base::Json::Bool(true)); }

}  // namespace

int main(int argc, char** argv) {
  stewdesk::base::FlagSet fs("studiobench", nullptr);
  double* seconds = fs.Float("seconds", 10, "polling time per route");
  int64_t* clients = fs.Int("clients", 64, "concurrent clients");
  int64_t* runs = fs.Int("inspect-runs", 5, "inspections timed");
  std::string* replayArg = fs.String("replay", "", "replay to inspect (default: a generated 30 MB one)");
  std::string* mode = fs.String("mode", "inspect", "inspect, bodies or slow-clients");
  double* bodyMB = fs.Float("body-mb", 50, "bodies: megabytes per request");
  int64_t* unauthenticated = fs.Int("unauthenticated", 100, "bodies: requests without the token");
  int64_t* slowCount = fs.Int("slow", 500, "slow-clients: connections sending a byte a second");
  int64_t* pauseMs = fs.Int("pause-ms", 10, "slow-clients: each poller's pause between requests");
  if (!fs.Parse(std::vector<std::string>(argv + 1, argv + argc))) return 2;

  stewdesk::testsupport::TempDir dir("stewdesk-bench");
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  std::filesystem::create_directories(dir / "replays");
  curl_global_init(CURL_GLOBAL_DEFAULT);
  if (*mode == "bodies") {
    stewdesk::studiobench::BodiesOptions o;
    if (fs.IsSet("clients")) o.authenticated = static_cast<int>(*clients);
    o.unauthenticated = static_cast<int>(*unauthenticated);
    o.bodyBytes = static_cast<int64_t>(*bodyMB * 1e6);
    return stewdesk::studiobench::RunBodies(o);
  }
  if (*mode == "slow-clients") {
    stewdesk::studiobench::SlowClientsOptions o;
    if (fs.IsSet("clients")) o.pollers = static_cast<int>(*clients);
    if (fs.IsSet("seconds")) o.seconds = *seconds;
    o.slowConnections = static_cast<int>(*slowCount);
    o.pauseMs = static_cast<int>(*pauseMs);
    return stewdesk::studiobench::RunSlowClients(o);
  }
  if (*mode != "inspect") {
    std::fprintf(stderr, "studiobench: unknown mode \"%s\" (inspect, bodies or slow-clients)\n", mode->c_str());
    return 2;
  }

  std::string replay = *replayArg;
  if (replay.empty()) {
    stewdesk::rpywriter::Scenario sc = stewdesk::rpywriter::DemoScenario();
    sc.Cars = 40;
    sc.Seconds = 345;  // about 30 MB, under the 30 MiB limit
    sc.FileName = "1000002_bench.rpy";
    auto written = stewdesk::rpywriter::WriteReplayInto((dir / "replays").string(), sc);
    if (!written) {
      std::fprintf(stderr, "could not write the replay: %s\n", written.error().message.c_str());
      return 1;
    }
    replay = *written;
  }
  std::filesystem::path replayPath = std::filesystem::absolute(replay);

  stewdesk::localui::Config cfg;
  cfg.ReplayDir = replayPath.parent_path().string();
  auto server = stewdesk::localui::NewServer(std::move(cfg));
  if (!server) {
    std::fprintf(stderr, "%s\n", server.error().message.c_str());
    return 1;
  }
  (*server)->routes.push_back({"GET", "/api/bench/noop", noop});
  auto serving = stewdesk::studiobench::ServingStudio::Start(**server);
  if (!serving) {
    std::fprintf(stderr, "%s\n", serving.error().message.c_str());
    return 1;
  }
  const std::string& base = (*serving)->Base();
  const std::string& token = (*server)->csrfToken;

  auto size = static_cast<double>(std::filesystem::file_size(replayPath));
  std::printf("replay %s: %.1f MB (%.1f MiB)\n", replayPath.filename().c_str(), size / 1e6, size / 1048576.0);
  std::string body = "{\"replay_path\":\"" + replayPath.filename().string() + "\"}";
  std::vector<double> inspect, direct;
  for (int64_t i = 0; i < *runs; ++i) {
    auto t0 = Clock::now();
    auto a = stewdesk::audit::AuditReplay(replayPath.string());
    direct.push_back(ms(Clock::now() - t0));
    if (!a) {
      std::fprintf(stderr, "audit failed: %s\n", a.error().message.c_str());
      return 1;
    }
    Curl c(token);
    t0 = Clock::now();
    long status = c.perform(base + "/api/replays/inspect", &body);
    inspect.push_back(ms(Clock::now() - t0));
    if (status != 200) {
      std::fprintf(stderr, "inspect answered %ld\n", status);
      return 1;
    }
  }
  std::sort(inspect.begin(), inspect.end());
  std::sort(direct.begin(), direct.end());
  double inspectMed = inspect[inspect.size() / 2], directMed = direct[direct.size() / 2];
  std::printf("POST /api/replays/inspect: median %.1f ms (min %.1f) over %lld runs\n", inspectMed, inspect.front(),
              static_cast<long long>(*runs));
  std::printf("  baseline AuditReplay direct: median %.1f ms; ratio %.2f\n", directMed, inspectMed / directMed);

  std::printf("%lld clients polling for %.0f s each:\n", static_cast<long long>(*clients), *seconds);
  LoadResult config = poll(base + "/api/config", token, static_cast<int>(*clients), *seconds);
  LoadResult baseline = poll(base + "/api/bench/noop", token, static_cast<int>(*clients), *seconds);
  printLoad("GET /api/config", config);
  printLoad("baseline (no work)", baseline);
  std::printf("  ratios config/baseline: throughput %.2f, p99 %.2f\n",
              (config.requests / config.seconds) / (baseline.requests / baseline.seconds), config.p99 / baseline.p99);
  return 0;
}
