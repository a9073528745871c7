/*
 * Starts a program with both output streams on non-blocking pipes and collects them without a
 * thread. Output moves only inside pump, which ReadLine and Wait call between looks at their
 * deadlines. Only Wait reaps the process and sets exited_, so a program that has ended still
 * counts as running until Wait has seen it.
 */
#include "tools/testsupport/child.h"
#include "tools/testsupport/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace stewdesk::testsupport {

Child::Child(const std::vector<std::string>& argv, const ProcessOptions& opts) {
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) || pipe(errPipe)) return;
  int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t pid = SpawnWithStdio(argv, opts, devnull, outPipe[1], errPipe[1],
                             {devnull, outPipe[0], outPipe[1], errPipe[0], errPipe[1]});
  if (devnull >= 0) close(devnull);
  // While a writing end stays open here, read never reports the end of the stream.
  close(outPipe[1]);
  close(errPipe[1]);
  outFd_ = outPipe[0];
  errFd_ = errPipe[0];
  fcntl(outFd_, F_SETFL, O_NONBLOCK);
  fcntl(errFd_, F_SETFL, O_NONBLOCK);
  pid_ = pid;
}

Child::~Child() {
  if (Running()) {
    kill(pid_, SIGKILL);
    Wait(std::chrono::seconds(10));
  }
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

void Child::pump(int timeoutMs) {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  poll(fds, 2, timeoutMs);
  char buf[65536];
  for (int i = 0; i < 2; ++i) {
    int& fd = i == 0 ? outFd_ : errFd_;
    if (fd < 0) continue;
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) (i == 0 ? out_ : err_).append(buf, static_cast<size_t>(n));
    // Only 0 is the end; -1 on a pipe that is merely empty leaves it open for the next round.
    if (n == 0) {
      close(fd);
      fd = -1;
    }
  }
}

void Child::Signal(int sig) {
  if (Running()) kill(pid_, sig);
}

std::optional<int> Child::Wait(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exited_) {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      // An exit code of 3 stays 3; death by SIGKILL (9) gives 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    pump(20);
  }
  while (outFd_ >= 0 || errFd_ >= 0) pump(20);
  return status_;
}

}  // namespace stewdesk::testsupport
