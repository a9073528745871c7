/*
 * Starts a process from one quoted command line and a complete environment block, both built by
 * the base helpers. On success the caller owns the returned process handle; on failure it stays
 * null and err holds the error number.
 */
#include <windows.h>

#include "internal/base/wide_text.h"
#include "tools/testsupport/spawn.h"

namespace stewdesk::testsupport {

SpawnedProcess SpawnWithHandles(const std::vector<std::string>& argv, const ProcessOptions& opts, void* in, void* out,
                                void* err) {
  std::wstring cmd;
  for (const auto& a : argv) base::AppendWindowsArgument(cmd, base::WidenUTF8(a));
  std::wstring env = base::EnvironmentBlock(opts.setEnv, opts.unsetEnv);
  std::wstring dir = base::WidenUTF8(opts.workDir);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  SpawnedProcess p;
  // CreateProcessW may write into the command line, so it gets the mutable buffer. TRUE lets the
  // child inherit the stream handles, and the Unicode flag matches the wide environment block.
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                      env.data(), dir.empty() ? nullptr : dir.c_str(), &si, &pi)) {
    p.err = "CreateProcessW failed: winapi error #" + std::to_string(GetLastError());
    return p;
  }
  // Closing this handle does not stop the thread; only the process handle is needed later.
  CloseHandle(pi.hThread);
  p.process = pi.hProcess;
  p.pid = static_cast<int>(pi.dwProcessId);
  return p;
}

}  // namespace stewdesk::testsupport
