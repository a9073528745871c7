/*
 * Runs a child on three pipes, with a thread for each stream while the calling thread waits for
 * the process. The pipes are made inheritable, then the parent's ends are taken out of inheritance
 * before the spawn. After the child ends or is terminated, the threads are joined and the exit
 * code is read.
 */
#include <windows.h>

#include <chrono>
#include <thread>

#include "tools/testsupport/process.h"
#include "tools/testsupport/spawn.h"

namespace stewdesk::testsupport {
namespace {

// Owns one handle and closes it at scope end. reset clears the field, so closing early and then
// being destroyed closes it just once.
struct Handle {
  HANDLE h = nullptr;
  ~Handle() { reset(); }
  void reset() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }
};

// Ends when ReadFile fails, which it does once the write ends of the pipe are closed and the data
// is drained.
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

  SpawnedProcess child = SpawnWithHandles(argv, opts, inRead.h, outWrite.h, errWrite.h);
  if (child.process == nullptr) {
    // The same status the POSIX child exits with when its program cannot be run.
    res.status = 127;
    res.err = child.err;
    return res;
  }
  Handle process{child.process};
  // The parent must drop its copies of the child's ends, or the readers would wait forever on a
  // pipe it still holds open for writing.
  inRead.reset();
  outWrite.reset();
  errWrite.reset();

  // Separate threads keep both outputs draining, so a child that fills one pipe is not stuck while
  // the other is being read.
  std::thread outReader(readAll, outRead.h, &res.out), errReader(readAll, errRead.h, &res.err);
  std::thread inWriter([&] {
    size_t written = 0;
    while (written < opts.stdinData.size()) {
      DWORD n = 0;
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(opts.stdinData.size() - written, 65536));
      if (!WriteFile(inWrite.h, opts.stdinData.data() + written, chunk, &n, nullptr)) break;
      written += n;
    }
    // Closing the write end is what tells the child its input is over, also when there was none to
    // send.
    inWrite.reset();
  });
  if (WaitForSingleObject(process.h, static_cast<DWORD>(opts.timeoutSeconds) * 1000) != WAIT_OBJECT_0) {
    TerminateProcess(process.h, 128 + 9);  // as a kill on Linux reports it
    WaitForSingleObject(process.h, INFINITE);
  }
  // The threads use res and opts by reference, so they must finish before the function returns.
  inWriter.join();
  outReader.join();
  errReader.join();
  DWORD code = 0;
  GetExitCodeProcess(process.h, &code);
  res.status = static_cast<int>(code);
  return res;
}

}  // namespace stewdesk::testsupport
