/*
 * Starts Xvfb or the simulator as a child process and waits for a first line on a pipe as the sign
 * that it is up. Xvfb writes its display number to a descriptor named on its command line, while
 * the simulator writes to its standard output. The parent closes its own write end right after the
 * spawn, so a child that dies early ends the wait at once instead of using up the 15 s. Stopping
 * sends SIGTERM and then reaps the child.
 */
#include "tools/kvsim/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

extern char** environ;

namespace stewdesk::kvsim {
namespace {

// Reads from fd until the text holds a line break or the time runs out.
std::string readLine(int fd, int timeoutMs) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, and the loop recomputes the time left.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    // End of file means the writers are gone; the partial text is returned, so callers must check
    // for what they need.
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// Reaps the child. An exit code is passed on as it is, and death by SIGTERM (15) becomes 143.
int waitExit(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// fork + exec with extra environment; the child's stdout goes to outFd
// (when >= 0), stderr is inherited.
int spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, int outFd,
          int keepFd) {
  std::vector<std::string> envText;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv(*e);
    std::string key = kv.substr(0, kv.find('='));
    if (!env.contains(key)) envText.push_back(kv);
  }
  for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  // Pointers are taken once envText is complete, since growing the vector could move the strings.
  // All this is built before the fork, which leaves the child with plain system calls up to the
  // exec.
  for (auto& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvCopy = argv;
  for (auto& s : argvCopy) args.push_back(s.data());
  args.push_back(nullptr);
  int pid = ::fork();
  if (pid == 0) {
    if (outFd >= 0) ::dup2(outFd, 1);
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    // Drops descriptors inherited from the test process, among them the pipe's read end. keepFd
    // survives under its own number because Xvfb was told that number.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != keepFd) ::close(fd);
    }
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace

base::Result<std::unique_ptr<XvfbServer>> XvfbServer::Start() {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return base::Fail("pipe failed: " + base::ErrnoText(errno));
  std::unique_ptr<XvfbServer> x(new XvfbServer());
  x->pid_ = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1280x720x24",
                   "-nolisten", "tcp"},
                  {}, -1, pipeFds[1]);
  ::close(pipeFds[1]);
  std::string line = readLine(pipeFds[0], 15000);
  ::close(pipeFds[0]);
  if (x->pid_ < 0 || line.find('\n') == std::string::npos) return base::Fail("Xvfb did not start");
  x->display_ = ":" + line.substr(0, line.find('\n'));
  return x;
}

base::Result<XvfbServer*> SharedXvfbServer() {
  static std::unique_ptr<XvfbServer> shared;
  static std::once_flag once;
  static base::Error failure;
  // Runs once per process, so a failed start is remembered and reported to later callers without
  // another try.
  std::call_once(once, [] {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
    auto x = XvfbServer::Start();
    if (x) shared = std::move(*x);
    else failure = x.error();
  });
  if (!shared && !failure.message.empty()) return std::unexpected(failure);
  return shared.get();
}

XvfbServer::~XvfbServer() {
  // Start may destroy an object whose fork failed; kill with pid -1 would signal every process it
  // is allowed to.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    waitExit(pid_);
  }
}

base::Result<std::unique_ptr<KvsimProcess>> KvsimProcess::Start(const KvsimOptions& opts) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return base::Fail("pipe failed: " + base::ErrnoText(errno));
  std::vector<std::string> argv{opts.binary};
  argv.insert(argv.end(), opts.args.begin(), opts.args.end());
  std::unique_ptr<KvsimProcess> p(new KvsimProcess());
  p->pid_ = spawn(argv, opts.env, pipeFds[1], -1);
  ::close(pipeFds[1]);
  std::string line = readLine(pipeFds[0], 15000);
  ::close(pipeFds[0]);
  if (p->pid_ < 0) return base::Fail("kvsim did not start");
  if (line.find("kvsim ready") == std::string::npos) {
    // Stopping first reaps the child and gives the status for the message: 127 if the exec failed.
    int status = p->Stop();
    return base::Fail("kvsim did not get ready (exit status " + std::to_string(status) + ")");
  }
  return p;
}

int KvsimProcess::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = waitExit(pid_);
  pid_ = -1;
  return status;
}

KvsimProcess::~KvsimProcess() { Stop(); }

}  // namespace stewdesk::kvsim
