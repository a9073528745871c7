// capture: records a planned shot list from the running simulator into an
// output folder (clips, stills, mashup.mp4, manifest.json) and prints the
// manifest.
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>

#include "cmd/stewdesk/commands.h"
#include "cmd/stewdesk/progress_bar.h"
#include "internal/base/files.h"
#include "internal/base/flags.h"
#include "internal/base/json.h"
#include "internal/capture/interrupt.h"
#include "internal/capture/platform.h"
#include "internal/capture/shot_plan.h"
#include "internal/capture/sim_match.h"
#include "internal/capture/tools.h"
#include "internal/kvsdk/client.h"
#include "internal/protest/shot_list.h"

namespace stewdesk::cmd {
namespace {

// The ffmpeg to record with, checked before anything is created: a missing
// one is named together with the way to give one.
base::Result<std::string> ffmpegToUse(const std::string& explicitPath) {
  auto found = capture::ResolveFFmpeg(explicitPath);
  if (!found) {
    if (!explicitPath.empty()) {
      return base::Fail(found.error().message +
                        " (give --ffmpeg the path of an ffmpeg executable, or leave it out to use ffmpeg from PATH)");
    }
    return base::Fail(found.error().message + " (install ffmpeg, or give its path with --ffmpeg)");
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::u8path(*found), ec)) {
    return base::Fail("ffmpeg " + *found + " is not a file (give --ffmpeg the path of an ffmpeg executable)");
  }
  return found;
}

}  // namespace

// capture --shot-list shot_list.json --out dir [--capture-backend b]
// [--encoder e] [--ffmpeg path] [--fps n] [--crop=false]. While it runs on
// a terminal, standard error shows a progress bar; Ctrl-C or SIGTERM
// aborts the run, which restores the simulator before the command ends
// with the cancellation.
base::Status RunCapture(const Args& args, IO& io) {
  base::FlagSet fs("capture", &io.err);
  std::string* shotListPath = fs.String("shot-list", "", "path to shot_list.json");
  std::string* outDir = fs.String("out", "", "output directory");
  std::string* backend = fs.String("capture-backend", capture::DefaultCaptureBackend(),
                                         capture::CaptureBackendChoices());
  std::string* encoder = fs.String("encoder", "auto", "auto, h264_nvenc, or libx264");
  std::string* ffmpeg = fs.String("ffmpeg", "", "optional ffmpeg path");
  // 0 or less records at 30 frames per second (as ShotPlanOptions takes it).
  int64_t* fps = fs.IntInRange("fps", 60, std::numeric_limits<int64_t>::min(), 240, "capture fps");
  bool* crop = fs.Bool("crop", true, "crop to Korvane client rect");
  if (auto st = fs.Parse(args); !st) return st;
  if (shotListPath->empty() || outDir->empty()) return base::Fail("--shot-list and --out are required");

  auto text = base::ReadFile(*shotListPath);
  if (!text) return std::unexpected(text.error());
  auto shots = protest::ParseShotList(*text);
  if (!shots) return std::unexpected(shots.error());
  if (auto st = capture::CheckBackendAndEncoder(*backend, *encoder); !st) return st;
  auto ffmpegPath = ffmpegToUse(*ffmpeg);
  if (!ffmpegPath) return std::unexpected(ffmpegPath.error());

  std::unique_ptr<kvsdk::Client> client = kvsdk::NewClient();
  if (auto st = client->Startup(); !st) return st;
  // Recording another replay than the plan's gives frozen frames under
  // the wrong captions: refuse before anything is recorded.
  auto sim = client->Inspect();
  base::Status matches =
      sim ? capture::CheckSimMatchesShotList(*sim, *shots) : base::Status(std::unexpected(sim.error()));
  if (!matches) {
    client->Shutdown();
    return matches;
  }

  capture::ShotPlanOptions opts;
  opts.ShotList = std::move(*shots);
  opts.FFmpegBin = *ffmpegPath;
  opts.CaptureBackend = *backend;
  opts.Encoder = *encoder;
  opts.FPS = *fps > 0 ? static_cast<int>(*fps) : 0;  // never a large negative wrapped into a rate
  opts.Crop = *crop;
  opts.Runner = &io.runner;
  // Only the real standard error gets the bar, and only on a terminal:
  // piped or captured output stays free of control characters.
  const bool showBar = io.terminal.IsTerminal(io.err);
  bool barShown = false;
  if (showBar) {
    const int columns = io.terminal.Columns();
    const bool escapes = io.terminal.ObeysEscapeCodes();
    opts.OnProgress = [&io, &barShown, columns, escapes](const capture::Progress& p) {
      io.err << FormatProgressLine(p, columns, escapes);
      io.err.flush();
      barShown = true;
    };
  }

  base::Result<capture::Manifest> manifest;
  {
    capture::InterruptCancel interrupts(opts.Context);
    manifest = capture::ExecuteShotPlan(*client, *outDir, opts);
  }
  client->Shutdown();
  if (barShown) io.err << "\n";
  if (!manifest) return std::unexpected(manifest.error());
  io.out << base::MarshalForOutput(capture::ToJson(*manifest));
  return {};
}

}  // namespace stewdesk::cmd
