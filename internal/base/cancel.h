// Cancellation shared between the code doing a long job and the code that
// may stop it (an interrupt, an abort request, a dropped connection, a time
// limit).
//
// A CancelToken is a handle: copies share one state, so the worker keeps a
// copy while another thread holds the one it cancels. A default-constructed
// token is live until someone cancels it; when nobody else holds a copy it
// is simply never cancelled. All operations are safe from any thread.
//
// A child token (Child, WithTimeout) is cancelled with its parent, never
// the other way round, so a probe can get its own time limit without
// ending the caller's job.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "internal/base/error.h"

namespace stewdesk::base {

// The time limit of a token passed; distinct from Cancelled, which is a
// deliberate stop.
struct DeadlineExceeded : ErrorKind {};
Error DeadlineExceededError();

class CancelToken {
 public:
  using Clock = std::chrono::steady_clock;

  CancelToken();

  // Cancels this token and every child with "context canceled". Later
  // calls do nothing.
  void Cancel() const;

  // True once cancelled or past the deadline.
  bool IsCancelled() const;

  // nullopt while live; otherwise "context canceled" (kind Cancelled) when
  // Cancel was called, else "context deadline exceeded" (kind
  // DeadlineExceeded) once the deadline has passed.
  std::optional<Error> Err() const;

  // Blocks until the token is cancelled (true) or the timeout passes
  // (false); a timeout of zero or less only checks.
  bool WaitFor(Clock::duration timeout) const;

  // The deadline of this token (the earliest of its own and its
  // ancestors'), if any.
  std::optional<Clock::time_point> Deadline() const;

  // A new token cancelled together with this one.
  CancelToken Child() const;
  // A child that also expires after the timeout.
  CancelToken WithTimeout(Clock::duration timeout) const;

 private:
  struct State;
  explicit CancelToken(std::shared_ptr<State> s) : s_(std::move(s)) {}
  CancelToken makeChild(std::optional<Clock::time_point> deadline) const;
  static void cancelState(const std::shared_ptr<State>& s);

  std::shared_ptr<State> s_;
};

// The error a job stopped by t ends with: t's error, or "context canceled"
// when t is still live (the job noticed another stop first).
inline Error CancelReason(const CancelToken& t) { return t.Err().value_or(CancelledError()); }

}  // namespace stewdesk::base
