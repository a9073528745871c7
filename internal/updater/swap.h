// Putting a downloaded, checked executable in place of the installed one.
#pragma once

#include <string>

#include "internal/base/error.h"

namespace stewdesk::updater {

// The swap for systems where a running executable cannot be replaced or
// deleted (Windows): the installed file moves aside to
// exe + ".old." + pid (a stale file of that name is deleted first), then
// the new file moves in; when that fails the old file is moved back. The
// aside copy is deleted when possible, else left for CleanupOldBinary at
// the next start. Errors: "move running executable aside: %w",
// "replace executable: %w".
base::Status SwapMovingAside(const std::string& newFile, const std::string& exe, int pid);

// The swap elsewhere: the new file gets mode 0755 and is renamed over the
// installed one in one step. Errors: "chmod temp binary: %w",
// "replace executable: %w".
base::Status SwapInPlace(const std::string& newFile, const std::string& exe);

// The swap this platform needs (platform_posix.cpp / platform_win32.cpp).
base::Status ReplaceExecutable(const std::string& newFile, const std::string& exe, int pid);

}  // namespace stewdesk::updater
