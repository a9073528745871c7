/*
 * Tracks one render from Begin through its Store calls to End, while other threads poll or abort
 * it. Two flags are kept apart: active_ decides whether another render may begin, and prog_.Active
 * is part of the record that is reported. A final record clears the second at once, but only End
 * clears the first and wakes AbortAndWait.
 */
#include "internal/localui/render_state.h"

namespace stewdesk::localui {

bool IsFinalRenderPhase(const std::string& phase) {
  return phase == "done" || phase == "aborted" || phase == "error";
}

bool RenderState::Begin(base::CancelToken cancel) {
  std::lock_guard lock(mu_);
  if (active_) return false;
  active_ = true;
  abortRequested_ = false;
  cancel_ = std::move(cancel);
  prog_ = capture::Progress{};
  prog_.Active = true;
  prog_.Phase = "preflight";
  prog_.Percent = 1;
  prog_.Message = "Analyzing replay & planning camera shots...";
  return true;
}

void RenderState::Store(capture::Progress p) {
  std::lock_guard lock(mu_);
  if (IsFinalRenderPhase(p.Phase)) {
    p.Active = false;
  } else if (!active_ && p.Active) {
    return;
  }
  prog_ = std::move(p);
}

void RenderState::End() {
  std::lock_guard lock(mu_);
  active_ = false;
  cancel_.reset();
  ended_.notify_all();
  // A final record already had Active cleared by Store, so a stored "done" is left untouched.
  if (!prog_.Active) return;
  prog_.Active = false;
  const std::string& ph = prog_.Phase;
  if (ph.empty() || ph == "preflight" || ph == "recording" || ph == "snapshots" || ph == "mashup") {
    prog_.Phase = prog_.Cancelled ? "aborted" : "error";
  }
}

capture::Progress RenderState::Snapshot() const {
  std::lock_guard lock(mu_);
  if (prog_.Phase.empty()) {
    capture::Progress idle;
    idle.Phase = "idle";
    return idle;
  }
  capture::Progress p = prog_;
  p.Active = active_ && !IsFinalRenderPhase(p.Phase);
  return p;
}

bool RenderState::Abort() {
  std::optional<base::CancelToken> cancel;
  {
    std::lock_guard lock(mu_);
    if (!active_) return false;
    prog_.Message = kRenderAbortingMessage;
    prog_.Cancelled = true;
    abortRequested_ = true;
    cancel = cancel_;
  }
  // Cancel runs on a copy after the lock is released, so whatever it sets off can use this object
  // without blocking on mu_.
  if (!cancel) return false;
  cancel->Cancel();
  return true;
}

bool RenderState::AbortAndWait(std::chrono::milliseconds limit) {
  // Must precede the lock, since Abort takes the same non-recursive mutex.
  Abort();
  std::unique_lock lock(mu_);
  return ended_.wait_for(lock, limit, [&] { return !active_; });
}

bool RenderState::AbortRequested() const {
  std::lock_guard lock(mu_);
  return abortRequested_;
}

bool RenderState::Active() const {
  std::lock_guard lock(mu_);
  return active_;
}

}  // namespace stewdesk::localui
