#include <windows.h>

#include <chrono>
#include <thread>

#include "internal/base/wide_text.h"
#include "tools/testsupport/process.h"

namespace stewdesk::testsupport {
namespace {

struct Handle {
  HANDLE h = nullptr;
  ~Handle() { reset(); }
  void reset() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }
};

void readAll(HANDLE h, std::string* out) {
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out->append(buf, n);
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& opts) {
  ProcessResult res;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&inRead.h, &inWrite.h, &inherit, 0) || !CreatePipe(&outRead.h, &outWrite.h, &inherit, 0) ||
      !CreatePipe(&errRead.h, &errWrite.h, &inherit, 0)) {
    return res;
  }
  // The parent's ends stay out of the child.
  SetHandleInformation(inWrite.h, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outRead.h, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead.h, HANDLE_FLAG_INHERIT, 0);

  std::wstring cmd;
  for (const auto& a : argv) base::AppendWindowsArgument(cmd, base::WidenUTF8(a));
  std::wstring env = base::EnvironmentBlock(opts.setEnv, opts.unsetEnv);
  std::wstring dir = base::WidenUTF8(opts.workDir);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = inRead.h;
  si.hStdOutput = outWrite.h;
  si.hStdError = errWrite.h;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                      env.data(), dir.empty() ? nullptr : dir.c_str(), &si, &pi)) {
    res.status = 127;
    res.err = "CreateProcessW failed: winapi error #" + std::to_string(GetLastError());
    return res;
  }
  Handle process{pi.hProcess}, thread{pi.hThread};
  inRead.reset();
  outWrite.reset();
  errWrite.reset();

  std::thread outReader(readAll, outRead.h, &res.out), errReader(readAll, errRead.h, &res.err);
  std::thread inWriter([&] {
    size_t written = 0;
    while (written < opts.stdinData.size()) {
      DWORD n = 0;
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(opts.stdinData.size() - written, 65536));
      if (!WriteFile(inWrite.h, opts.stdinData.data() + written, chunk, &n, nullptr)) break;
      written += n;
    }
    inWrite.reset();
  });
  if (WaitForSingleObject(process.h, static_cast<DWORD>(opts.timeoutSeconds) * 1000) != WAIT_OBJECT_0) {
    TerminateProcess(process.h, 128 + 9);  // as a kill on Linux reports it
    WaitForSingleObject(process.h, INFINITE);
  }
  inWriter.join();
  outReader.join();
  errReader.join();
  DWORD code = 0;
  GetExitCodeProcess(process.h, &code);
  res.status = static_cast<int>(code);
  return res;
}

}  // namespace stewdesk::testsupport
