/*
 * Runs the simulator as a child process with its standard output on a pipe, and reports it started
 * once the ready line has arrived. A helper thread does the blocking reads while the starting
 * thread polls with a time limit. Stopping asks through window messages, then falls back to
 * termination, and releases the process handle.
 */
#include <windows.h>

#include <thread>

#include "internal/base/wide_text.h"
#include "tools/kvsim/harness.h"

namespace stewdesk::kvsim {
namespace {

// Called by EnumWindows for each top-level window; returning TRUE keeps the enumeration going, so
// a process with several windows gets the message at each.
BOOL CALLBACK closeWindowsOf(HWND hwnd, LPARAM pid) {
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  if (owner == static_cast<DWORD>(pid)) PostMessageW(hwnd, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

base::Result<std::unique_ptr<XvfbServer>> XvfbServer::Start() { return base::Fail("Xvfb runs on Linux only"); }
base::Result<XvfbServer*> SharedXvfbServer() { return nullptr; }
XvfbServer::~XvfbServer() = default;

base::Result<std::unique_ptr<KvsimProcess>> KvsimProcess::Start(const KvsimOptions& opts) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return base::Fail("CreatePipe failed");
  // The child must inherit the write end but has no use for the read end.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  std::wstring cmd;
  base::AppendWindowsArgument(cmd, base::WidenUTF8(opts.binary));
  for (const auto& a : opts.args) base::AppendWindowsArgument(cmd, base::WidenUTF8(a));
  std::wstring env = base::EnvironmentBlock(opts.env, {});
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = outWrite;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  // CreateProcessW may modify the command line, hence the writable buffer.
  BOOL ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, env.data(),
                           nullptr, &si, &pi);
  // With this copy closed, the pipe ends when the child exits, and ReadFile in the reader then
  // fails instead of blocking.
  CloseHandle(outWrite);
  if (!ok) {
    CloseHandle(outRead);
    return base::Fail("kvsim did not start (CreateProcessW failed: winapi error #" +
                      std::to_string(GetLastError()) + ")");
  }
  CloseHandle(pi.hThread);
  std::unique_ptr<KvsimProcess> p(new KvsimProcess());
  p->pid_ = static_cast<int>(pi.dwProcessId);
  p->handle_ = reinterpret_cast<intptr_t>(pi.hProcess);
  // The ready line, read on a thread so a silent child cannot hang the test.
  auto line = std::make_shared<std::string>();
  // The thread closes outRead itself and shares ownership of the text, so it can outlive this call
  // after the detach.
  std::thread reader([line, outRead] {
    char c;
    DWORD n = 0;
    while (line->find('\n') == std::string::npos && ReadFile(outRead, &c, 1, &n, nullptr) && n == 1) *line += c;
    CloseHandle(outRead);
  });
  // An early exit of the child also ends the wait, which saves the rest of the 30 s.
  bool ready = WaitFor([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0 ||
                                    line->find('\n') != std::string::npos; },
                       30000);
  if (!ready || line->find("kvsim ready") == std::string::npos) {
    // Stop has to precede join: a silent child keeps the reader blocked until its end of the pipe
    // closes.
    int status = p->Stop();
    reader.join();
    return base::Fail("kvsim did not get ready (exit status " + std::to_string(status) + ")");
  }
  reader.detach();
  return p;
}

// WM_CLOSE to each of its windows is what stops the simulator on Windows;
// one that does not stop within 10 s is terminated.
int KvsimProcess::Stop() {
  // A cleared handle marks a stopped process, so the destructor does nothing after an explicit
  // Stop.
  if (handle_ == 0) return -1;
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  EnumWindows(closeWindowsOf, static_cast<LPARAM>(pid_));
  if (WaitForSingleObject(h, 10000) != WAIT_OBJECT_0) {
    // 137 is the status the 128 + signal rule gives for signal 9. Termination is asynchronous,
    // hence the second wait before the exit code is read.
    TerminateProcess(h, 128 + 9);
    WaitForSingleObject(h, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeProcess(h, &code);
  CloseHandle(h);
  handle_ = 0;
  pid_ = -1;
  return static_cast<int>(code);
}

KvsimProcess::~KvsimProcess() { Stop(); }

}  // namespace stewdesk::kvsim
