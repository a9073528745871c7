// The whole audit of a large generated replay (about 300 MB, 40 cars, with
// incidents and pit stops), as the audit command runs it: read, parse,
// decode, detect, cluster, report and print. Reported: MB/s, the time as a
// multiple of reading the file like `cat` (x_cat, measured in the same
// run) and the peak resident-set growth during one audit set against the
// file size. For scale, SHA-256 of the same file. Run a Release build by
// hand:
//   audit_bench [--benchmark_filter=...]  (STEWDESK_BENCH_MB overrides the size)
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "internal/audit/report.h"
#include "internal/base/json.h"
#include "tools/rpywriter/rpywriter.h"
#include "tools/testsupport/bench_memory.h"
#include "tools/testsupport/cat_baseline.h"

namespace {

using namespace stewdesk;

using testsupport::ProcessStatusKiB;
using testsupport::ResetPeakMemory;

// A replay file written once per run into the temporary folder.
const std::string& bigReplayPath() {
  static const std::string path = [] {
    double mb = 300;
    if (const char* e = std::getenv("STEWDESK_BENCH_MB")) mb = std::atof(e);
    rpywriter::Scenario sc;
    sc.Cars = 40;
    sc.Seconds = mb * 1e6 / 1460 / 60;  // about 1,460 bytes per frame
    const int frames = static_cast<int>(sc.Seconds * 60);
    using K = rpywriter::EventKind;
    const K kinds[] = {K::kSpin,         K::kHardDecelBraking, K::kOffTrackJump,
                       K::kUnsafeRejoin, K::kAgainstPack,      K::kSideBySide,
                       K::kRollImpulse,  K::kSpeedShock,       K::kPlayerYawImpulse};
    for (int k = 0; k < 300; ++k) {
      rpywriter::Event e;
      e.Kind = kinds[k % 9];
      e.CarIdx = 2 + (k * 7) % 30;
      e.Frame = 600 + static_cast<int>(static_cast<int64_t>(frames - 1200) * k / 300);
      sc.Events.push_back(e);
    }
    sc.PitStops = {{5, 3000, 600}, {9, frames / 2, 600}, {22, frames - 2000, 600}};
    std::string p = (std::filesystem::temp_directory_path() / "stewdesk-audit-bench.rpy").string();
    if (auto st = rpywriter::WriteReplayFile(p, sc); !st) std::abort();
    return p;
  }();
  // The file goes away with the process.
  static const testsupport::RemoveAtExit removeAtExit{path};
  return path;
}

void BM_AuditCommand(benchmark::State& state) {
  const std::string& path = bigReplayPath();
  const double fileMB = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
  double peakMB = 0;
  size_t findings = 0;
  const double catSeconds = testsupport::CatSeconds(path);
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    state.PauseTiming();
    const long before = ProcessStatusKiB("VmRSS:");
    ResetPeakMemory();
    state.ResumeTiming();
    auto r = audit::AuditReplay(path);
    if (!r) {
      state.SkipWithError(r.error().message.c_str());
      return;
    }
    std::string out = base::MarshalForOutput(audit::ReplayAuditJson(r->Audit));
    benchmark::DoNotOptimize(out.data());
    findings = r->Findings.size();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    // Freed frames may stay in the heap for later iterations; the first
    // iteration, which starts from a small process, gives the largest growth.
    peakMB = std::max(peakMB, static_cast<double>(ProcessStatusKiB("VmHWM:") - before) / 1024.0);
    { auto drop = std::move(*r); }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileMB * 1024 * 1024));
  state.counters["file_MiB"] = fileMB;
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["peak_growth_per_file"] = peakMB / fileMB;
  state.counters["x_cat"] = catSeconds > 0 ? seconds / static_cast<double>(state.iterations()) / catSeconds : 0;
}
BENCHMARK(BM_AuditCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Sha256SameFile(benchmark::State& state) {
  const std::string& path = bigReplayPath();
  std::string buf(1 << 20, '\0');
  unsigned char digest[EVP_MAX_MD_SIZE];
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
      EVP_DigestUpdate(ctx, buf.data(), static_cast<size_t>(in.gcount()));
    }
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx, digest, &n);
    EVP_MD_CTX_free(ctx);
    benchmark::DoNotOptimize(digest);
  }
}
BENCHMARK(BM_Sha256SameFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
