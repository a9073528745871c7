// Compiling a protest package from a plan: the shots recorded from the
// running simulator (or a pre-rendered capture bundle copied in), then
// protest.json, .local_meta.json, shot_list.json, dossier.md and
// telemetry.csv. Everything is written into a staging folder inside the
// output folder (staging.h), which is renamed to the package id only when
// the package is complete: a failed, cancelled or killed build never leaves
// a package folder, and a failed or cancelled one leaves no staging folder
// either. The simulator is put back on every way out (the capture's rule).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "internal/base/cancel.h"
#include "internal/base/clock.h"
#include "internal/base/error.h"
#include "internal/capture/manifest.h"
#include "internal/capture/runner.h"
#include "internal/kvsdk/client.h"
#include "internal/protest/draft.h"
#include "internal/protest/package.h"
#include "internal/protest/plan.h"

namespace stewdesk::packager {

// Typed causes of a failed build, beside those of the capture
// (capture::SimReplayMismatchError, capture::UnsupportedDisplayModeError)
// and base::Cancelled, so a caller can answer each its own way.
// The simulator could not be started or read.
struct SimUnavailable : base::ErrorKind {};
// The pre-rendered bundle could not be copied ("failed to import capture
// bundle: ...").
struct BundleImportFailed : base::ErrorKind {};

struct BuildOptions {
  std::string OutDir;      // created when missing
  std::string ID;          // the new package's id and folder name
  std::string ReplayPath;  // the resolved replay; kept in .local_meta.json when not empty
  // Set: copy this capture bundle folder (already located and confined by
  // the caller) instead of recording.
  std::optional<std::string> BundleDir;

  // Recording: the simulator link, ffmpeg and its runner.
  kvsdk::ClientFactory NewKVSDK;  // null: kvsdk::NewClient
  std::string FFmpegBin;
  std::string CaptureBackend;
  std::string Encoder;
  capture::ProcessRunner* Runner = nullptr;  // null: the real runner
  std::chrono::milliseconds SettleDelay{0};  // 0: the capture's default

  const base::Clock* Clock = nullptr;  // CreatedAt; null: the system clock
  // The capture's progress records, on the calling thread.
  std::function<void(const capture::Progress&)> OnProgress;
  // Cancels the build (the capture stops, the simulator is restored).
  base::CancelToken Context;
};

struct BuiltPackage {
  std::string Dir;  // OutDir/ID
  protest::ProtestPackage Record;
  capture::Manifest Manifest;
};

// Builds the package of plan for draft (as planning left it) on the
// calling thread. Refusals before recording: the simulator not reachable
// (SimUnavailable), showing another session than the plan's unless the
// draft says to ignore it (capture::SimReplayMismatchError), or a blocked
// display mode (capture::UnsupportedDisplayModeError); a cancellation ends
// with base::Cancelled. The package's SubSessionID is the simulator's when
// it matched the replay, the draft's when a bundle is imported, else 0.
base::Result<BuiltPackage> BuildPackage(const protest::Plan& plan, const protest::ProtestDraft& draft,
                                        const BuildOptions& opts);

}  // namespace stewdesk::packager
