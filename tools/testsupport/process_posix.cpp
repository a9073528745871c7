/*
 * Runs a child on three pipes and gathers its output in one loop. SpawnWithStdio puts the child on
 * its pipe ends, and the parent closes its copies of those. Each round then writes some input,
 * waits briefly and reads both outputs, until both have ended or the deadline passes. The exit
 * status is collected last.
 */
#include "tools/testsupport/process.h"
#include "tools/testsupport/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace stewdesk::testsupport {

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& opts) {
  ProcessResult res;
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) return res;
  pid_t pid = SpawnWithStdio(argv, opts, inPipe[0], outPipe[1], errPipe[1],
                             {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]});
  // While the parent held the write ends, its reads would never see the end of the output.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  // A child that exits without reading its input then makes write fail instead of killing the
  // test. The setting holds for the whole test process.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  if (opts.stdinData.empty()) {
    close(inPipe[1]);
    inPipe[1] = -1;
  }
  fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
  fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opts.timeoutSeconds);
  bool outOpen = true, errOpen = true;
  char buf[65536];
  while (outOpen || errOpen) {
    if (inPipe[1] >= 0) {
      ssize_t n = write(inPipe[1], opts.stdinData.data() + written, opts.stdinData.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == opts.stdinData.size()) {
        close(inPipe[1]);
        inPipe[1] = -1;
      }
    }
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    // Waits at most 100 ms, so a silent child does not hold up the next input write or the
    // deadline check.
    poll(fds, 2, 100);
    if (outOpen) {
      ssize_t n = read(outPipe[0], buf, sizeof buf);
      if (n > 0) res.out.append(buf, static_cast<size_t>(n));
      else if (n == 0) outOpen = false;
    }
    if (errOpen) {
      ssize_t n = read(errPipe[0], buf, sizeof buf);
      if (n > 0) res.err.append(buf, static_cast<size_t>(n));
      else if (n == 0) errOpen = false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
  }
  if (inPipe[1] >= 0) close(inPipe[1]);
  close(outPipe[0]);
  close(errPipe[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  // An exit with 3 gives 3; the SIGKILL sent at the deadline gives 128 + 9 = 137.
  res.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return res;
}

}  // namespace stewdesk::testsupport
