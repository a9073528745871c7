/*
 * Runs a program on a pseudo terminal while a reader thread collects what it writes there. Start
 * builds the argument and environment lists, forks and launches the thread; Wait reaps the
 * program, allows the terminal a short time to close, then stops and joins the thread. Until that
 * join the thread owns the terminal text, so it must not be read earlier.
 */
#include "tools/testsupport/console_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace stewdesk::testsupport {

namespace {

// How long the terminal may stay open after the program ended: Wine's
// console host may keep it open a moment longer.
constexpr auto kDrainTime = std::chrono::seconds(2);

}  // namespace

ConsoleRun::~ConsoleRun() {
  if (!reader_.joinable()) return;  // never started, or waited for
  stop_ = true;
  reader_.join();
  ::close(master);
}

void ConsoleRun::Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                       const std::filesystem::path& outFile) {
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    // Inherited entries that env replaces are left out, so no name appears twice with two values.
    if (!env.contains(kv.substr(0, kv.find('=')))) envText.push_back(kv);
  }
  for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
  std::vector<char*> args, envp;
  std::vector<std::string> argvCopy = argv;
  // The pointers refer into argvCopy and envText, so neither may change between here and execve.
  for (auto& a : argvCopy) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  // O_CLOEXEC closes this descriptor at execve; the duplicate made as descriptor 1 does not
  // inherit the flag and stays open.
  int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  winsize ws{};
  ws.ws_col = 100;
  ws.ws_row = 30;
  pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    ::dup2(out, 1);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  reader_ = std::thread([this] {
    char buf[4096];
    while (!stop_) {
      pollfd p{master, POLLIN, 0};
      // The 50 ms limit lets the thread notice stop_ even when the terminal is silent.
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;  // EIO once the child side is closed
      terminal.append(buf, static_cast<size_t>(n));
    }
    ended_ = true;
  });
}

int ConsoleRun::Wait() {
  int st = 0;
  ::waitpid(pid, &st, 0);
  pid = -1;
  const auto deadline = std::chrono::steady_clock::now() + kDrainTime;
  while (!ended_ && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop_ = true;
  reader_.join();
  ::close(master);
  master = -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

}  // namespace stewdesk::testsupport
