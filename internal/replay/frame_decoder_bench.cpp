// Decoding speed and memory of a large generated replay (about 300 MB,
// 40 cars). Memory is the resident-set growth while the decoded frames are
// alive, set against the file size. Run a Release build:
//   replay_bench [--benchmark_filter=...]  (STEWDESK_BENCH_MB overrides the size)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>

#include "internal/replay/replay.h"
#include "tools/rpywriter/rpywriter.h"

namespace {

using namespace stewdesk;

// Resident set size in bytes and its peak since the last reset.
long statusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return 0;
}
void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

const std::string& bigReplay() {
  static const std::string img = [] {
    double mb = 300;
    if (const char* e = std::getenv("STEWDESK_BENCH_MB")) mb = std::atof(e);
    rpywriter::Scenario sc;
    sc.Cars = 40;
    sc.LapMeters = 5000;
    // About 1,490 bytes per frame with 40 cars and the pace car.
    sc.Seconds = mb * 1e6 / 1490 / 60;
    sc.Events = {{rpywriter::EventKind::kSpin, 3, 600}, {rpywriter::EventKind::kSideBySide, 5, 1200}};
    return rpywriter::WriteReplay(sc);
  }();
  return img;
}

void BM_DecodeFrames(benchmark::State& state) {
  const std::string& img = bigReplay();
  auto info = replay::ParseReplayBytes("bench.rpy", img);
  if (!info) {
    state.SkipWithError(info.error().message.c_str());
    return;
  }
  const auto schema = replay::FindLocalSchema(img);
  size_t frames = 0;
  double grownMB = 0, peakMB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const long before = statusKiB("VmRSS:");
    resetPeak();
    state.ResumeTiming();
    auto decoded = replay::DecodeFrames(img, info->PTPROffset, info->SRPROffset, schema);
    state.PauseTiming();
    frames = decoded.size();
    grownMB = (statusKiB("VmRSS:") - before) / 1024.0;
    peakMB = (statusKiB("VmHWM:") - before) / 1024.0;
    benchmark::DoNotOptimize(decoded.data());
    decoded = {};
    state.ResumeTiming();
  }
  const double fileMB = img.size() / (1024.0 * 1024.0);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          (info->SRPROffset - info->PTPROffset));
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["file_MiB"] = fileMB;
  state.counters["frames_MiB"] = grownMB;
  state.counters["frames_per_file"] = grownMB / fileMB;
  state.counters["peak_growth_per_file"] = peakMB / fileMB;
}
BENCHMARK(BM_DecodeFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

// Decoding every remote car in full, as an analysis pass would.
void BM_DecodeAllCarStates(benchmark::State& state) {
  const std::string& img = bigReplay();
  auto info = replay::ParseReplayBytes("bench.rpy", img);
  auto decoded = replay::DecodeFrames(img, info->PTPROffset, info->SRPROffset, replay::FindLocalSchema(img));
  size_t cars = 0;
  for (auto _ : state) {
    double acc = 0;
    cars = 0;
    for (const auto& f : decoded) {
      for (const replay::CarState& c : f.RemoteCars) {
        acc += c.DLat + c.Yaw;
        cars++;
      }
    }
    benchmark::DoNotOptimize(acc);
  }
  state.counters["cars"] = static_cast<double>(cars);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cars));
}
BENCHMARK(BM_DecodeAllCarStates)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ParseReplayBytes(benchmark::State& state) {
  const std::string& img = bigReplay();
  for (auto _ : state) {
    auto info = replay::ParseReplayBytes("bench.rpy", img);
    benchmark::DoNotOptimize(info);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * img.size()));
}
BENCHMARK(BM_ParseReplayBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
