// Test helpers for end-to-end runs against the stand-in simulator: a
// private Xvfb display (Linux) and a kvsim child process, on Linux with its
// own telemetry file and broadcast socket. Link sd_kvsim.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/base/error.h"

namespace stewdesk::kvsim {

// An Xvfb server on a display number it picks itself (-displayfd), with
// one 1280x720x24 screen. Stopped (SIGTERM, then waited for) on
// destruction.
class XvfbServer {
 public:
  static base::Result<std::unique_ptr<XvfbServer>> Start();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& Display() const { return display_; }  // ":N"

 private:
  XvfbServer() = default;
  int pid_ = -1;
  std::string display_;
};

// One Xvfb for the whole test process, started on first use and stopped
// when the process exits; null when Xvfb is not installed (or on Windows).
base::Result<XvfbServer*> SharedXvfbServer();

// Where a kvsim child keeps its channels, and what it is started with.
struct KvsimOptions {
  std::string binary;                      // path of kvsim
  std::vector<std::string> args;           // e.g. {"-width", "640"}
  std::map<std::string, std::string> env;  // added to the environment
};

// A running kvsim. Start returns once it printed its ready line (within
// 15 s, 30 s on Windows); Stop sends SIGTERM (Windows: WM_CLOSE to its
// windows) and returns the exit status (128 + signal when it was killed).
// Destruction stops it when still running.
class KvsimProcess {
 public:
  static base::Result<std::unique_ptr<KvsimProcess>> Start(const KvsimOptions& opts);
  ~KvsimProcess();
  KvsimProcess(const KvsimProcess&) = delete;
  KvsimProcess& operator=(const KvsimProcess&) = delete;

  int Stop();
  int Pid() const { return pid_; }

 private:
  KvsimProcess() = default;
  int pid_ = -1;
  intptr_t handle_ = 0;  // Windows: the process handle
};

// Polls cond() every 10 ms: true once it holds, false after timeoutMs.
template <class F>
bool WaitFor(F cond, int timeoutMs);

}  // namespace stewdesk::kvsim

#include <chrono>
#include <thread>

template <class F>
bool stewdesk::kvsim::WaitFor(F cond, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}
