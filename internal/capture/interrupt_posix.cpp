/*
 * Carries SIGINT and SIGTERM through a pipe to a watcher thread, which cancels the token outside
 * the signal handler. The pipe and thread exist before the handlers are installed; on the way out
 * the old handlers return first, then the thread is stopped and the pipe closed.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "internal/capture/interrupt.h"

namespace stewdesk::capture {
namespace {

// The handler may only write to a pipe; a thread turns that into the
// cancellation.
int wakePipe[2] = {-1, -1};

void onSignal(int) {
  // The write may change errno, which the interrupted code could be about to read.
  int saved = errno;
  char b = 's';
  ssize_t ignored = ::write(wakePipe[1], &b, 1);
  (void)ignored;
  errno = saved;
}

}  // namespace

struct InterruptCancel::Impl {
  base::CancelToken token;
  struct sigaction oldInt{};
  struct sigaction oldTerm{};
  std::thread watcher;
  bool active = false;
};

InterruptCancel::InterruptCancel(base::CancelToken token) : impl_(std::make_unique<Impl>()) {
  impl_->token = token;
  // An open pipe means another instance is active; this one then stays inactive, and its
  // destructor does nothing.
  if (wakePipe[0] >= 0 || ::pipe2(wakePipe, O_CLOEXEC) != 0) return;
  impl_->active = true;
  impl_->watcher = std::thread([token, fd = wakePipe[0]] {
    char b = 0;
    for (;;) {
      ssize_t n = ::read(fd, &b, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || b == 'q') return;
      token.Cancel();
    }
  });
  struct sigaction sa{};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_RESTART;  // a second interrupt ends the process
  ::sigaction(SIGINT, &sa, &impl_->oldInt);
  ::sigaction(SIGTERM, &sa, &impl_->oldTerm);
}

InterruptCancel::~InterruptCancel() {
  if (!impl_->active) return;
  ::sigaction(SIGINT, &impl_->oldInt, nullptr);
  ::sigaction(SIGTERM, &impl_->oldTerm, nullptr);
  char q = 'q';
  ssize_t ignored = ::write(wakePipe[1], &q, 1);
  (void)ignored;
  impl_->watcher.join();
  ::close(wakePipe[0]);
  ::close(wakePipe[1]);
  wakePipe[0] = wakePipe[1] = -1;
}

}  // namespace stewdesk::capture
