// Starting a child process with its standard streams on given descriptors
// (POSIX) or handles (Windows): the shared start of RunProcess and Child.
#pragma once

#include <string>
#include <vector>

#include "tools/testsupport/process.h"

namespace stewdesk::testsupport {

// Forks and runs argv with opts' folder and environment changes, its
// standard input, output and error on the three descriptors; every
// descriptor in closeInChild is closed in the child first. The child's pid,
// or -1 when fork failed.
#ifndef _WIN32
int SpawnWithStdio(const std::vector<std::string>& argv, const ProcessOptions& opts, int in, int out, int err,
                   const std::vector<int>& closeInChild);
#else
// Windows: runs argv with opts' folder and environment changes, its
// standard streams on the three inheritable handles, without a console
// window. The process handle (the caller closes it) and its id, or a null
// handle and the failure's text in err.
struct SpawnedProcess {
  void* process = nullptr;
  int pid = -1;
  std::string err;
};
SpawnedProcess SpawnWithHandles(const std::vector<std::string>& argv, const ProcessOptions& opts, void* in, void* out,
                                void* err);
#endif

}  // namespace stewdesk::testsupport
