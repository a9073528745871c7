/*
 * Puts together the file name of a release executable, and reports the architecture this program
 * was compiled for from the compiler's predefined macros.
 */
#include "internal/updater/binary_name.h"

namespace stewdesk::updater {

std::string BinaryName(std::string_view os, std::string_view arch) {
  std::string name = "stewdesk-" + std::string(os) + "-" + std::string(arch);
  if (os == "windows") name += ".exe";
  return name;
}

std::string DefaultArch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
  return "386";
#else
  return "unknown";
#endif
}

}  // namespace stewdesk::updater
