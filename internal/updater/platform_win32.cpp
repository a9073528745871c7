// The update platform of Windows builds: a running executable cannot be
// overwritten, so it is moved aside first.
#include "internal/updater/binary_name.h"
#include "internal/updater/swap.h"

namespace stewdesk::updater {

std::string DefaultOS() { return "windows"; }

base::Status ReplaceExecutable(const std::string& newFile, const std::string& exe, int pid) {
  return SwapMovingAside(newFile, exe, pid);
}

}  // namespace stewdesk::updater
