// Recording a planned shot list from the running simulator: for every
// shot the replay is paused, sought to the shot's start, the camera
// switched and the replay played at the shot's speed while ffmpeg records
// the window; still images are pulled from each clip, the clips are
// joined into mashup.mp4 and manifest.json is written.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "internal/base/cancel.h"
#include "internal/base/error.h"
#include "internal/capture/manifest.h"
#include "internal/capture/runner.h"
#include "internal/kvsdk/client.h"
#include "internal/protest/shot_list.h"

namespace stewdesk::capture {

struct ShotPlanOptions {
  protest::ShotList ShotList;
  std::string FFmpegBin;       // empty: ResolveFFmpeg without an explicit path
  std::string CaptureBackend;  // empty: "ddagrab"
  std::string Encoder;         // empty or "auto": DetectEncoder
  int FPS = 0;                 // 0 or less: 30
  bool Crop = false;           // record only the simulator window's rectangle
  bool SkipDisplayCheck = false;
  // Wait after each simulator command so it is applied before recording:
  // 0 means kDefaultSettleDelay, negative means no wait.
  std::chrono::milliseconds SettleDelay{0};
  // Cancels the run from another thread; a default token is never
  // cancelled by anyone else.
  base::CancelToken Context;
  ProcessRunner* Runner = nullptr;  // runs ffmpeg; null: RealProcessRunner()
  std::function<void(const Progress&)> OnProgress;  // called on the caller's thread
  std::string CaptionFont;  // blank: ResolveCaptionFont
  bool NoCaptions = false;
};

inline constexpr std::chrono::milliseconds kDefaultSettleDelay{250};
// The flag of the camera state that hides the simulator's interface.
inline constexpr int kCamStateHideUI = 8;

// Refuses a capture backend other than "ddagrab", "gdigrab" and, where it
// is the default (not on Windows), "x11grab", and an encoder other than "auto", "h264_nvenc" and "libx264" (empty
// means the default of each): an unknown encoder would be recorded with
// libx264 under another name, an unknown backend fails inside ffmpeg.
base::Status CheckBackendAndEncoder(const std::string& backend, const std::string& encoder);
// The backends this platform offers, as the option help and the refusal
// name them: "ddagrab or gdigrab" on Windows, "x11grab, ddagrab or
// gdigrab" elsewhere.
std::string CaptureBackendChoices();

// Runs the plan on the calling thread until done. Errors of discovery, the
// display check (UnsupportedDisplayModeError), Inspect, seeking, setting the
// speed, camera group resolution, folders, files and ffmpeg are returned
// as they are; a cancellation (during any wait, check or ffmpeg run)
// reports an "aborted" record and returns a Cancelled error. Once the
// window was made topmost every way out clears that again; once the
// interface was hidden every way out first pauses the replay and restores
// the camera state without the hide flag.
//
// ffmpeg writes every clip, still and the mashup under a hidden partial
// name (".clip_01_a.partial.mp4"), renamed to its own name only once
// complete; a run that fails removes its partial files and the folders it
// made that stayed empty. Into a fresh
// folder each clip and its stills keep their names as soon as they are
// complete, so an abort keeps the clips recorded before it (the Cancelled
// error reads "capture cancelled: K of N clips kept"). Into a folder that
// already holds a package (manifest.json, mashup.mp4 or a clip) nothing of
// it is replaced before the whole new package is complete.
base::Result<Manifest> ExecuteShotPlan(kvsdk::Client& client, const std::string& outDir,
                                       const ShotPlanOptions& opts);

// The camera group for a requested name: an exact match ignoring case,
// else the first group containing it, else the first of "Chase",
// "Far Chase", "Chopper", "TV1", "Cockpit" the simulator has, else the
// first group. Fails with "no camera groups available" on an empty list.
base::Result<kvsdk::CameraGroup> ResolveCameraGroup(const std::vector<kvsdk::CameraGroup>& groups,
                                                    const std::string& requested);

// Waits for d, or returns ctx's error as soon as ctx is cancelled (at once
// when it already is). d of zero or less returns at once.
base::Status sleepContext(const base::CancelToken& ctx, std::chrono::nanoseconds d);

}  // namespace stewdesk::capture
