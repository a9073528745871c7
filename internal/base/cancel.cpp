/*
 * Implements cancellation as a tree of shared states. A parent keeps weak references to its
 * children and passes a cancellation down; a child does not know its parent, so nothing travels
 * up. Deadlines need no such passing: a child takes over the earlier of its parent's and its own
 * when it is made. No timer runs, so expiry is found by comparing with the clock at each check or
 * wait.
 */
#include "internal/base/cancel.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace stewdesk::base {

Error DeadlineExceededError() {
  return Error{"context deadline exceeded", std::make_shared<const DeadlineExceeded>()};
}

// The deadline is set before the state is shared and not changed afterwards, so it may be read
// without the lock. The children are weak so that a parent does not keep dropped tokens alive.
struct CancelToken::State {
  std::mutex mu;
  std::condition_variable cv;
  bool cancelled = false;                          // guarded by mu
  std::optional<Clock::time_point> deadline;       // fixed at creation
  std::vector<std::weak_ptr<State>> children;      // guarded by mu
};

namespace {

// now + d, where a d too long to add to the clock means "never".
CancelToken::Clock::time_point after(CancelToken::Clock::duration d) {
  const auto now = CancelToken::Clock::now();
  // Compares with the time left on the clock instead of adding first, since the sum could
  // overflow.
  return d > CancelToken::Clock::time_point::max() - now ? CancelToken::Clock::time_point::max() : now + d;
}

}  // namespace

CancelToken::CancelToken() : s_(std::make_shared<State>()) {}

// Marks the state and its live descendants cancelled and wakes waiters.
void CancelToken::cancelState(const std::shared_ptr<State>& s) {
  std::vector<std::weak_ptr<State>> children;
  {
    std::lock_guard lock(s->mu);
    if (s->cancelled) return;
    s->cancelled = true;
    // Takes the list out under the lock so that the children are cancelled after it is released,
    // and no two states are locked at once. A cancelled state gets no new children, so the list
    // stays empty.
    children.swap(s->children);
  }
  s->cv.notify_all();
  for (auto& w : children) {
    if (auto c = w.lock()) cancelState(c);
  }
}

void CancelToken::Cancel() const { cancelState(s_); }

bool CancelToken::IsCancelled() const { return Err().has_value(); }

std::optional<Error> CancelToken::Err() const {
  std::lock_guard lock(s_->mu);
  // Looked at before the deadline, so a token that was cancelled keeps reporting that after its
  // time has run out too.
  if (s_->cancelled) return CancelledError();
  if (s_->deadline && Clock::now() >= *s_->deadline) return DeadlineExceededError();
  return std::nullopt;
}

bool CancelToken::WaitFor(Clock::duration timeout) const {
  std::unique_lock lock(s_->mu);
  auto until = after(std::max(timeout, Clock::duration::zero()));
  bool limitedByDeadline = false;
  // Waiting 60 s on a token with 10 ms left ends after 10 ms and returns true, because the token
  // itself has expired. Without the flag that would look like a plain timeout.
  if (s_->deadline && *s_->deadline <= until) {
    until = *s_->deadline;
    limitedByDeadline = true;
  }
  // The predicate covers wake-ups without a cancellation and a Cancel that came before the wait.
  bool cancelled = s_->cv.wait_until(lock, until, [&] { return s_->cancelled; });
  if (cancelled) return true;
  return limitedByDeadline && Clock::now() >= *s_->deadline;
}

std::optional<CancelToken::Clock::time_point> CancelToken::Deadline() const { return s_->deadline; }

CancelToken CancelToken::makeChild(std::optional<Clock::time_point> deadline) const {
  auto child = std::make_shared<State>();
  child->deadline = s_->deadline;
  if (deadline && (!child->deadline || *deadline < *child->deadline)) child->deadline = deadline;
  bool parentCancelled;
  {
    std::lock_guard lock(s_->mu);
    parentCancelled = s_->cancelled;
    // Checking and adding under one lock leaves no gap: a concurrent Cancel either finds the child
    // in the list or has already set the flag read here.
    if (!parentCancelled) {
      // Drop entries of children that are gone so a long-lived parent does
      // not collect them for ever.
      std::erase_if(s_->children, [](const std::weak_ptr<State>& w) { return w.expired(); });
      s_->children.push_back(child);
    }
  }
  // No lock is needed, as no other thread can have this state yet.
  if (parentCancelled) child->cancelled = true;
  return CancelToken(std::move(child));
}

CancelToken CancelToken::Child() const { return makeChild(std::nullopt); }

CancelToken CancelToken::WithTimeout(Clock::duration timeout) const {
  return makeChild(after(timeout));
}

}  // namespace stewdesk::base
