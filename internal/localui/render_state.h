// The Studio's single render: whether one runs, how to cancel it and the
// last progress record it reported. Progress polls and abort requests
// arrive on other threads than the render itself, so every member is
// guarded by one lock that is held only to copy or store a few fields —
// never while the simulator or ffmpeg is called.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "internal/base/cancel.h"
#include "internal/capture/manifest.h"

namespace stewdesk::localui {

inline constexpr const char* kRenderBusyMessage = "a capture render is already in progress";
inline constexpr const char* kRenderAbortingMessage = "Aborting capture and restoring Korvane...";
// A render cancelled without an abort request: its own request's
// connection closed, because the page that started it was closed or
// reloaded.
inline constexpr const char* kRenderPageGoneMessage =
    "The render stopped because the page was closed or reloaded; nothing was kept \u2014 render again";

class RenderState {
 public:
  // Marks a render active with its cancel handle and the "preflight"
  // record, in one locked step; false (nothing changed) when one runs.
  bool Begin(base::CancelToken cancel);

  // Stores a record reported by the running render (the progress callback
  // of the capture). A final record ("done", "aborted", "error") is stored
  // inactive but leaves the render marked active: only End, when the
  // render request itself has finished, releases it, so a second render
  // can never start while the first still runs and replace its cancel
  // handle. An active record that arrives when no render runs is dropped.
  void Store(capture::Progress p);

  // The way out of every render: forgets the cancel handle, marks the
  // render finished and turns a record that still says active into
  // "aborted" (when it was cancelled) or "error".
  void End();

  // What "GET /api/render/progress" answers.
  capture::Progress Snapshot() const;

  // Cancels the running render; false when none runs.
  bool Abort();

  // Whether Abort was called since the running (or last) render began:
  // tells a stop the user asked for from one caused by the page going away.
  bool AbortRequested() const;

  bool Active() const;

  // Cancels the running render and waits, at most limit, until it has
  // ended (simulator restored, ffmpeg stopped, partial files removed): the
  // server does this before it stops. True when no render runs anymore.
  bool AbortAndWait(std::chrono::milliseconds limit);

 private:
  mutable std::mutex mu_;
  std::condition_variable ended_;
  bool active_ = false;
  bool abortRequested_ = false;
  std::optional<base::CancelToken> cancel_;
  capture::Progress prog_;
};

bool IsFinalRenderPhase(const std::string& phase);

}  // namespace stewdesk::localui
