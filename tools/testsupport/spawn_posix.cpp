/*
 * Forks, then prepares the child's streams, folder and environment before replacing it with the
 * requested program; the parent returns at once.
 */
#include <unistd.h>

#include <cstdlib>

#include "tools/testsupport/spawn.h"

namespace stewdesk::testsupport {

int SpawnWithStdio(const std::vector<std::string>& argv, const ProcessOptions& opts, int in, int out, int err,
                   const std::vector<int>& closeInChild) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  // An inherited write end of the input pipe would keep the child from seeing the end of its own
  // input. Descriptors 0 to 2 are spared, as they are now its streams.
  for (int fd : closeInChild) {
    if (fd > 2) close(fd);
  }
  if (!opts.workDir.empty() && chdir(opts.workDir.c_str()) != 0) _exit(127);
  // Removals come first, so a name in both lists ends up set.
  for (const auto& name : opts.unsetEnv) unsetenv(name.c_str());
  for (const auto& [k, v] : opts.setEnv) setenv(k.c_str(), v.c_str(), 1);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  // Reached only when execvp fails; _exit skips the exit handlers and stdio buffers copied from
  // the test process.
  _exit(127);
}

}  // namespace stewdesk::testsupport
