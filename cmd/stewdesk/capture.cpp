// capture: records a planned shot list from the running simulator into an
// output folder (clips, stills, mashup.mp4, manifest.json) and prints the
// manifest.
#include <iostream>
#include <memory>

#include "cmd/stewdesk/commands.h"
#include "cmd/stewdesk/progress_bar.h"
#include "internal/base/files.h"
#include "internal/base/flags.h"
#include "internal/base/json.h"
#include "internal/capture/interrupt.h"
#include "internal/capture/platform.h"
#include "internal/capture/shot_plan.h"
#include "internal/kvsdk/client.h"
#include "internal/protest/shot_list.h"

namespace stewdesk::cmd {
namespace {

std::string backendHelp() {
  return capture::DefaultCaptureBackend() == "ddagrab" ? "ddagrab or gdigrab" : "x11grab, ddagrab or gdigrab";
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
  std::string* backend = fs.String("capture-backend", capture::DefaultCaptureBackend(), backendHelp());
  std::string* encoder = fs.String("encoder", "auto", "auto, h264_nvenc, or libx264");
  std::string* ffmpeg = fs.String("ffmpeg", "", "optional ffmpeg path");
  int64_t* fps = fs.Int("fps", 60, "capture fps");
  bool* crop = fs.Bool("crop", true, "crop to Korvane client rect");
  if (auto st = fs.Parse(args); !st) return st;
  if (shotListPath->empty() || outDir->empty()) return base::Fail("--shot-list and --out are required");

  auto text = base::ReadFile(*shotListPath);
  if (!text) return std::unexpected(text.error());
  auto shots = protest::ParseShotList(*text);
  if (!shots) return std::unexpected(shots.error());

  std::unique_ptr<kvsdk::Client> client = kvsdk::NewClient();
  if (auto st = client->Startup(); !st) return st;

  capture::ShotPlanOptions opts;
  opts.ShotList = std::move(*shots);
  opts.FFmpegBin = *ffmpeg;
  opts.CaptureBackend = *backend;
  opts.Encoder = *encoder;
  opts.FPS = static_cast<int>(*fps);
  opts.Crop = *crop;
  opts.Runner = &io.runner;
  // Only the real standard error gets the bar, and only on a terminal:
  // piped or captured output stays free of control characters.
  const bool showBar = io.terminal.IsTerminal(io.err);
  bool barShown = false;
  if (showBar) {
    const int columns = io.terminal.Columns();
    opts.OnProgress = [&io, &barShown, columns](const capture::Progress& p) {
      io.err << FormatProgressLine(p, columns);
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
