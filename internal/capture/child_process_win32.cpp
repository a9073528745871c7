/*
 * Runs a program with CreateProcessW and collects both output streams through one pipe. The child
 * starts suspended, is put in a job object and only then resumed; a reader thread fills run.output
 * while the calling thread waits for the process and watches for cancellation. The ending order
 * matters: the job is closed first, which releases the pipe, then the reader is joined, then the
 * read end is closed.
 */
#include <windows.h>

#include "internal/base/wide_text.h"

#include <chrono>
#include <thread>

#include "internal/base/quote.h"
#include "internal/capture/child_process.h"
#include "internal/capture/platform.h"

namespace stewdesk::capture {
namespace {

using namespace std::chrono_literals;

}  // namespace

ChildRun runChild(const base::CancelToken& ctx, const std::string& program,
                  const std::vector<std::string>& args) {
  ChildRun run;
  std::string path = program;
  if (program.find_first_of("/\\:") == std::string::npos) {
    auto found = lookPath(program);
    if (!found) {
      run.failure = base::MakeError("exec: " + base::Quote(program) + ": executable file not found in %PATH%");
      return run;
    }
    path = *found;
  }
  std::wstring cmd;
  base::AppendWindowsArgument(cmd, base::WidenUTF8(path));
  for (const auto& a : args) base::AppendWindowsArgument(cmd, base::WidenUTF8(a));

  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) {
    run.failure = base::MakeError("CreatePipe: " + base::SystemErrorText(GetLastError()));
    return run;
  }
  // The pipe was created with both ends inheritable; the child gets only the write end.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);

  // A job holds the child and whatever it starts, so a kill reaches all.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info);
  }

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nul != INVALID_HANDLE_VALUE ? nul : nullptr;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  PROCESS_INFORMATION pi{};
  std::wstring wpath = base::WidenUTF8(path);
  // The command line goes in as cmd.data() because CreateProcessW may write into that buffer.
  BOOL ok = CreateProcessW(wpath.c_str(), cmd.data(), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED, nullptr, nullptr,
                           &si, &pi);
  DWORD startErr = ok ? 0 : GetLastError();
  // Without this close the parent's own write end would keep ReadFile waiting after the child is
  // gone.
  CloseHandle(writeEnd);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!ok) {
    CloseHandle(readEnd);
    if (job) CloseHandle(job);
    run.failure = base::MakeError("exec " + path + ": " + base::SystemErrorText(startErr));
    return run;
  }
  // Still suspended, the child cannot have started anything outside the job.
  if (job) AssignProcessToJobObject(job, pi.hProcess);
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);

  // A separate thread empties the pipe, so the child cannot stall on a full one while this thread
  // waits for it.
  std::thread reader([&run, readEnd] {
    char buf[16384];
    DWORD n = 0;
    while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0) {
      if (run.output.size() < kMaxChildOutput) {
        run.output.append(buf, std::min<size_t>(n, kMaxChildOutput - run.output.size()));
      }
    }
  });

  bool killed = false;
  // Wakes every 50 ms to look at ctx.
  while (WaitForSingleObject(pi.hProcess, 50) == WAIT_TIMEOUT) {
    if (!killed && ctx.IsCancelled()) {
      if (job) TerminateJobObject(job, 1);
      TerminateProcess(pi.hProcess, 1);
      killed = true;
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  // Closing the job ends anything the child left running, which also
  // closes the pipe for the reader.
  if (job) CloseHandle(job);
  reader.join();
  CloseHandle(readEnd);
  // Matches the code 1 passed to both terminate calls, whatever GetExitCodeProcess reported.
  if (killed) run.failure = base::MakeError("exit status 1");
  else if (code != 0) run.failure = base::MakeError("exit status " + std::to_string(code));
  return run;
}

}  // namespace stewdesk::capture
