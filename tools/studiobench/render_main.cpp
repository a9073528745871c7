// renderbench: the render progress route under load while a real capture
// runs.
//
//   renderbench [--clients 64] [--pause-ms 0] [--angles 0] [--kvsim path]
//
// Starts a private Xvfb display and the simulator stand-in on a generated
// demo replay, serves the Studio (Server + HTTPServer) on 127.0.0.1 and
// posts one render: every shot of the plan (or the first --angles) is
// recorded from the stand-in's window with Debian's ffmpeg. While the
// render request runs, --clients threads (each with its own keep-alive
// connection, back to back or --pause-ms apart) poll GET
// /api/render/progress; afterwards the same load runs
// for the same time with no render (the baseline). Prints requests per
// second, p50, p99, max latency and errors of both and their ratios.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/audit/report.h"
#include "internal/base/flags.h"
#include "internal/localui/http_server.h"
#include "internal/localui/server.h"
#include "internal/protest/plan.h"
#include "tools/kvsim/harness.h"
#include "tools/rpywriter/rpywriter.h"
#include "tools/studiobench/http_load.h"
#include "tools/studiobench/serving_studio.h"
#include "tools/testsupport/tempdir.h"

namespace fs = std::filesystem;
using namespace stewdesk;
using studiobench::Clock;

int main(int argc, char** argv) {
  base::FlagSet flags("renderbench", nullptr);
  int64_t* clients = flags.Int("clients", 64, "concurrent clients polling the progress");
  int64_t* pauseMs = flags.Int("pause-ms", 0, "wait between one client's requests (0: back to back)");
  int64_t* angles = flags.Int("angles", 0, "shots recorded (0: every shot of the plan)");
  std::string* kvsimBin = flags.String(
      "kvsim", (fs::absolute(argv[0]).parent_path() / "kvsim").string(), "path of the simulator stand-in");
  if (!flags.Parse(std::vector<std::string>(argv + 1, argv + argc))) return 2;

  testsupport::TempDir dir("stewdesk-renderbench");
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  curl_global_init(CURL_GLOBAL_DEFAULT);

  auto xvfb = kvsim::XvfbServer::Start();
  if (!xvfb) {
    std::fprintf(stderr, "Xvfb: %s\n", xvfb.error().message.c_str());
    return 1;
  }
  // The Studio's sim link and ffmpeg find the stand-in through these.
  setenv("DISPLAY", (*xvfb)->Display().c_str(), 1);
  setenv("STEWDESK_KVSDK_SHM", (dir / "telemetry").c_str(), 1);
  setenv("STEWDESK_KVSDK_BROADCAST", (dir / "bc").c_str(), 1);

  auto replay = rpywriter::WriteReplayInto((dir / "replays").string(), rpywriter::DemoScenario());
  if (!replay) {
    std::fprintf(stderr, "replay: %s\n", replay.error().message.c_str());
    return 1;
  }
  auto sim = kvsim::KvsimProcess::Start(
      {*kvsimBin,
       {"-rpy", *replay, "-width", "1280", "-height", "720"},
       {{"DISPLAY", (*xvfb)->Display()},
        {"STEWDESK_KVSDK_SHM", (dir / "telemetry").string()},
        {"STEWDESK_KVSDK_BROADCAST", (dir / "bc").string()}}});
  if (!sim) {
    std::fprintf(stderr, "kvsim: %s\n", sim.error().message.c_str());
    return 1;
  }

  localui::Config cfg;
  cfg.ReplayDir = (dir / "replays").string();
  cfg.OutDir = (dir / "out").string();
  auto server = localui::NewServer(std::move(cfg));
  if (!server) {
    std::fprintf(stderr, "%s\n", server.error().message.c_str());
    return 1;
  }
  auto serving = stewdesk::studiobench::ServingStudio::Start(**server);
  if (!serving) {
    std::fprintf(stderr, "%s\n", serving.error().message.c_str());
    return 1;
  }
  const std::string& base = (*serving)->Base();
  const std::string& token = (*server)->csrfToken;

  nlohmann::json draft = {{"replay_path", fs::path(*replay).filename().string()}, {"violation_type", "unsafe_rejoin"}};
  if (*angles > 0) {
    protest::ProtestDraft d;
    d.ViolationType = "unsafe_rejoin";
    auto plan = protest::AssemblePlan(*replay, d);
    if (!plan) {
      std::fprintf(stderr, "plan: %s\n", plan.error().message.c_str());
      return 1;
    }
    nlohmann::json names = nlohmann::json::array();
    for (size_t i = 0; i < plan->List.Shots.size() && static_cast<int64_t>(i) < *angles; ++i) {
      names.push_back(plan->List.Shots[i].Name);
    }
    draft["enabled_angles"] = names;
  }
  const std::string body = draft.dump();

  std::atomic<bool> rendering = true;
  long renderStatus = 0;
  std::string renderAnswer;
  auto renderStart = Clock::now();
  std::thread render([&] {
    studiobench::Curl c(token);
    curl_easy_setopt(c.h, CURLOPT_TIMEOUT_MS, 600000L);
    renderStatus = c.perform(base + "/api/render", &body, &renderAnswer);
    rendering = false;
  });
  const std::string progress = base + "/api/render/progress";
  studiobench::LoadResult during =
      studiobench::pollWhile(progress, token, static_cast<int>(*clients), [&] { return rendering.load(); },
                             std::chrono::milliseconds(*pauseMs));
  render.join();
  const double renderSeconds = studiobench::ms(Clock::now() - renderStart) / 1000;
  if (renderStatus != 200) {
    std::fprintf(stderr, "the render answered %ld: %s\n", renderStatus, renderAnswer.c_str());
    return 1;
  }
  studiobench::LoadResult idle = studiobench::poll(progress, token, static_cast<int>(*clients), during.seconds,
                                                   std::chrono::milliseconds(*pauseMs));

  std::printf("render of %s: %.1f s (status %ld)\n", fs::path(*replay).filename().c_str(), renderSeconds,
              renderStatus);
  std::printf("%lld clients polling GET /api/render/progress (%lld ms apart):\n", static_cast<long long>(*clients),
              static_cast<long long>(*pauseMs));
  studiobench::printLoad("during the capture", during);
  studiobench::printLoad("baseline (no render)", idle);
  std::printf("  ratios capture/baseline: throughput %.2f, p99 %.2f\n",
              (during.requests / during.seconds) / (idle.requests / idle.seconds), during.p99 / idle.p99);
  return during.errors == 0 ? 0 : 1;
}
