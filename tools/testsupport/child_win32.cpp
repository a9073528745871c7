/*
 * Starts a program with inheritable pipe ends and gathers its output by polling, since nothing
 * here waits on a pipe and the process together. pump moves whatever both pipes hold into out_ and
 * err_; ReadLine and Wait call it until their deadline. Wait also records the exit code and sets
 * exited_, on which Running, and through it Signal and the destructor, depend.
 */
#include "tools/testsupport/child.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <thread>

#include "tools/testsupport/spawn.h"

namespace stewdesk::testsupport {
namespace {

HANDLE pipeOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

Child::Child(const std::vector<std::string>& argv, const ProcessOptions& opts) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return;
  if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    CloseHandle(outRead);
    CloseHandle(outWrite);
    return;
  }
  // The parent's ends stay out of the child.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                           nullptr);

  SpawnedProcess child = SpawnWithHandles(argv, opts, nul, outWrite, errWrite);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  // The child holds its own copies of the writing ends. With these still open, the pipes would
  // never break and pump would never see the end of a stream.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  // From here the descriptor owns the handle: _close releases both, so outRead and errRead get no
  // CloseHandle of their own.
  outFd_ = _open_osfhandle(reinterpret_cast<intptr_t>(outRead), _O_RDONLY | _O_BINARY);
  errFd_ = _open_osfhandle(reinterpret_cast<intptr_t>(errRead), _O_RDONLY | _O_BINARY);
  // After a failed start pid_ stays -1, so Running() is false, and the reason can be read from
  // Err().
  if (child.process == nullptr) {
    err_ = child.err;
    return;
  }
  process_ = child.process;
  pid_ = child.pid;
}

Child::~Child() {
  if (Running()) {
    TerminateProcess(process_, 128 + 9);
    Wait(std::chrono::seconds(10));
  }
  if (process_ != nullptr) CloseHandle(process_);
  if (outFd_ >= 0) _close(outFd_);
  if (errFd_ >= 0) _close(errFd_);
}

// Anonymous pipes cannot be polled: reads take only what PeekNamedPipe
// says is there, so a quiet pipe never blocks the other one; a broken pipe
// (the writer closed it) is the end of that stream.
void Child::pump(int timeoutMs) {
  bool gotAny = false;
  char buf[65536];
  for (int i = 0; i < 2; ++i) {
    int& fd = i == 0 ? outFd_ : errFd_;
    if (fd < 0) continue;
    DWORD avail = 0;
    if (!PeekNamedPipe(pipeOf(fd), nullptr, 0, nullptr, &avail, nullptr)) {
      _close(fd);
      fd = -1;
      continue;
    }
    while (avail > 0) {
      DWORD n = 0;
      // Asking for no more than was announced keeps ReadFile from blocking. With 100000 bytes
      // waiting, the first read takes at most 65536 and the next at most 34464.
      if (!ReadFile(pipeOf(fd), buf, std::min<DWORD>(avail, sizeof buf), &n, nullptr) || n == 0) break;
      (i == 0 ? out_ : err_).append(buf, n);
      avail -= n;
      gotAny = true;
    }
  }
  // Without this pause the callers' loops would spin on quiet pipes. Wait's 20 ms and ReadLine's
  // 50 ms are both cut to 10; after any data pump returns at once.
  if (!gotAny && (outFd_ >= 0 || errFd_ >= 0)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 10)));
  }
}

void Child::Signal(int sig) {
  if (Running()) TerminateProcess(process_, static_cast<UINT>(128 + sig));
}

std::optional<int> Child::Wait(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exited_ && process_ != nullptr) {
    if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process_, &code);
      exited_ = true;
      status_ = static_cast<int>(code);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    // Emptying the pipes while waiting matters: a program blocked on a full pipe would never end.
    pump(20);
  }
  // The streams end when the program and every child it started closed them.
  auto drainDeadline = std::chrono::steady_clock::now() + timeout;
  while ((outFd_ >= 0 || errFd_ >= 0) && std::chrono::steady_clock::now() < drainDeadline) pump(20);
  return status_;
}

}  // namespace stewdesk::testsupport
