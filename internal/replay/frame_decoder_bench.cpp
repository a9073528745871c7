// Reading and decoding speed and memory of a large generated replay (about
// 300 MB, 40 cars): MB/s, the time as a multiple of reading the file like
// `cat` (x_cat, measured in the same run) and the resident-set growth while
// the decoded frames are alive, set against the file size. Run a Release
// build:
//   replay_bench [--benchmark_filter=...]  (STEWDESK_BENCH_MB overrides the size)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "internal/replay/replay.h"
#include "tools/rpywriter/rpywriter.h"
#include "tools/testsupport/bench_memory.h"
#include "tools/testsupport/cat_baseline.h"

namespace {

using namespace stewdesk;

using testsupport::ProcessStatusKiB;
using testsupport::ResetPeakMemory;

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

// The generated replay as a file, for the reading benchmarks and `cat`.
const std::string& bigReplayFile() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "stewdesk-replay-bench.rpy").string();
    std::ofstream(p, std::ios::binary) << bigReplay();
    return p;
  }();
  static const testsupport::RemoveAtExit removeAtExit{path};
  return path;
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Reading the file and decoding its frames, as the audit loads a replay:
// the cars are packed into the image and the rest of it is handed back run
// by run while the frames are built.
void BM_ReadAndDecodeFile(benchmark::State& state) {
  const std::string& path = bigReplayFile();
  const double catSeconds = testsupport::CatSeconds(path);
  double seconds = 0;
  size_t frames = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto parsed = replay::ParseReplay(path);
    if (!parsed) {
      state.SkipWithError(parsed.error().message.c_str());
      return;
    }
    auto image = std::make_shared<base::FileImage>(std::move(parsed->Image));
    replay::DecodeOptions options;
    options.Writable = image->MutableData();
    options.Owner = image;
    options.Done = [img = image.get()](int64_t from, int64_t to) {
      img->Release(static_cast<size_t>(from), static_cast<size_t>(to));
    };
    auto decoded = replay::DecodeFrames(image->View(), parsed->Info.PTPROffset, parsed->Info.SRPROffset,
                                        replay::FindLocalSchema(image->View()), options);
    image.reset();
    seconds += secondsSince(t0);
    frames = decoded.size();
    state.PauseTiming();
    decoded = {};
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bigReplay().size()));
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["x_cat"] = catSeconds > 0 ? seconds / static_cast<double>(state.iterations()) / catSeconds : 0;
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
  const double catSeconds = testsupport::CatSeconds(bigReplayFile());
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const long before = ProcessStatusKiB("VmRSS:");
    ResetPeakMemory();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    auto decoded = replay::DecodeFrames(img, info->PTPROffset, info->SRPROffset, schema);
    seconds += secondsSince(t0);
    state.PauseTiming();
    frames = decoded.size();
    grownMB = (ProcessStatusKiB("VmRSS:") - before) / 1024.0;
    peakMB = (ProcessStatusKiB("VmHWM:") - before) / 1024.0;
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
  state.counters["x_cat"] = catSeconds > 0 ? seconds / static_cast<double>(state.iterations()) / catSeconds : 0;
}
BENCHMARK(BM_DecodeFrames)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// After the in-memory decoding, whose memory figure wants a fresh heap.
BENCHMARK(BM_ReadAndDecodeFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
BENCHMARK(BM_ParseReplayBytes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
