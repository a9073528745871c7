/*
 * Runs a program through fork and execv, collects its output over one pipe and turns its end into
 * a ChildRun. A second pipe tells the parent whether the exec worked: execv closes it on success,
 * while a failure sends errno through it. After that the parent loops until the child is reaped,
 * killing it on cancellation, draining the output pipe and asking waitpid in each round.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>

#include "internal/base/quote.h"
#include "internal/capture/child_process.h"
#include "internal/capture/platform.h"

namespace stewdesk::capture {
namespace {

using namespace std::chrono_literals;

std::string signalName(int sig) {
  const char* s = ::strsignal(sig);
  std::string name = s ? s : "signal " + std::to_string(sig);
  // strsignal gives "Killed" for SIGKILL; lower-casing the first letter yields "signal: killed".
  if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z') name[0] = static_cast<char>(name[0] - 'A' + 'a');
  return name;
}

base::Error waitStatusError(int st) {
  if (WIFEXITED(st)) return base::MakeError("exit status " + std::to_string(WEXITSTATUS(st)));
  if (WIFSIGNALED(st)) return base::MakeError("signal: " + signalName(WTERMSIG(st)));
  return base::MakeError("exit status unknown");
}

// Resetting to -1 lets the error paths close a descriptor that was never opened or is already
// closed.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void appendCapped(std::string& out, const char* data, size_t n) {
  // Output past the cap is still read and thrown away, so the child does not get stuck on a full
  // pipe.
  if (out.size() >= kMaxChildOutput) return;
  out.append(data, std::min(n, kMaxChildOutput - out.size()));
}

// Reads what is available without blocking; false at end of file.
bool drain(int fd, std::string& out) {
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      appendCapped(out, buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

}  // namespace

ChildRun runChild(const base::CancelToken& ctx, const std::string& program,
                  const std::vector<std::string>& args) {
  ChildRun run;
  std::string path = program;
  if (program.find('/') == std::string::npos) {
    auto found = lookPath(program);
    if (!found) {
      run.failure = base::MakeError("exec: " + base::Quote(program) + ": executable file not found in $PATH");
      return run;
    }
    path = *found;
  }
  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<char*> argv;
  // argv[0] is the name as the caller gave it; path may be the looked-up file.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int out[2] = {-1, -1};
  int errPipe[2] = {-1, -1};  // reports a failed exec to the parent
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    int e = errno;
    closeFd(out[0]), closeFd(out[1]), closeFd(errPipe[0]), closeFd(errPipe[1]);
    run.failure = base::MakeError("pipe: " + base::ErrnoText(e));
    return run;
  }
  int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
#ifdef __linux__
    // Do not outlive this program when it is killed outright.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between fork and prctl, no death signal will come; a changed parent pid
    // shows that.
    if (::getppid() != parent) _exit(127);
#endif
    // A blocked-signal mask survives execv, so the child is given an empty one.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // dup2 clears close-on-exec on the copy, so 0, 1 and 2 stay open across execv while the
    // originals close.
    if (devNull >= 0) ::dup2(devNull, 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::execv(path.c_str(), argv.data());
    int e = errno;
    ssize_t ignored = ::write(errPipe[1], &e, sizeof e);
    (void)ignored;
    _exit(127);
  }
  (void)parent;
  // Saved at once, as the closes below may change errno.
  int forkErr = errno;
  // While the parent held either write end, the reads below would not see end of file.
  closeFd(out[1]);
  closeFd(errPipe[1]);
  if (devNull >= 0) ::close(devNull);
  if (pid < 0) {
    closeFd(out[0]);
    closeFd(errPipe[0]);
    run.failure = base::MakeError("fork/exec " + path + ": " + base::ErrnoText(forkErr));
    return run;
  }
  int execErr = 0;
  ssize_t got;
  do {
    // Blocks until execv closes the write end, which reads as 0 bytes, or the child sends its
    // errno. By then setpgid has run as well, so the group kill below has a target.
    got = ::read(errPipe[0], &execErr, sizeof execErr);
  } while (got < 0 && errno == EINTR);
  closeFd(errPipe[0]);
  if (got == static_cast<ssize_t>(sizeof execErr)) {
    ::waitpid(pid, nullptr, 0);
    closeFd(out[0]);
    run.failure = base::MakeError("fork/exec " + path + ": " + base::ErrnoText(execErr));
    return run;
  }

  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  bool open = true;
  bool killed = false;
  int status = 0;
  bool reaped = false;
  while (!reaped) {
    if (!killed && ctx.IsCancelled()) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      killed = true;
    }
    if (open) {
      pollfd p{out[0], POLLIN, 0};
      ::poll(&p, 1, 50);
      open = drain(out[0], run.output);
    } else if (!killed) {
      ctx.WaitFor(20ms);
    }
    // The child may have ended while something it started still holds the
    // pipe open; its end is what counts.
    pid_t w = ::waitpid(pid, &status, killed ? 0 : WNOHANG);
    if (w == pid) reaped = true;
    if (w < 0 && errno != EINTR) break;
  }
  // Picks up what the child wrote between the last drain and its exit.
  if (open) drain(out[0], run.output);
  closeFd(out[0]);
  if (!reaped) {
    run.failure = base::MakeError("wait: " + base::ErrnoText(errno));
  } else if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    run.failure = waitStatusError(status);
  }
  return run;
}

}  // namespace stewdesk::capture
