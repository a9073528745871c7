// Starting a child process with its standard streams on given descriptors
// (POSIX): the shared start of RunProcess and Child.
#pragma once

#include <string>
#include <vector>

#include "tools/testsupport/process.h"

namespace stewdesk::testsupport {

// Forks and runs argv with opts' folder and environment changes, its
// standard input, output and error on the three descriptors; every
// descriptor in closeInChild is closed in the child first. The child's pid,
// or -1 when fork failed.
int SpawnWithStdio(const std::vector<std::string>& argv, const ProcessOptions& opts, int in, int out, int err,
                   const std::vector<int>& closeInChild);

}  // namespace stewdesk::testsupport
