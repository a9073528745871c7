// The update platform of non-Windows builds.
#include "internal/updater/binary_name.h"
#include "internal/updater/swap.h"

namespace stewdesk::updater {

std::string DefaultOS() {
#if defined(__APPLE__)
  return "darwin";
#else
  return "linux";
#endif
}

base::Status ReplaceExecutable(const std::string& newFile, const std::string& exe, int) {
  return SwapInPlace(newFile, exe);
}

}  // namespace stewdesk::updater
