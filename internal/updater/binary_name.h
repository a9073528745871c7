// Which release executable belongs to a platform, and the platform this
// program was built for.
#pragma once

#include <string>
#include <string_view>

namespace stewdesk::updater {

// "stewdesk-<os>-<arch>", plus ".exe" for "windows":
// BinaryName("windows", "amd64") == "stewdesk-windows-amd64.exe".
std::string BinaryName(std::string_view os, std::string_view arch);

// The operating system and architecture of this build, in the release
// naming ("windows", "linux"; "amd64", "arm64", "386").
std::string DefaultOS();
std::string DefaultArch();

}  // namespace stewdesk::updater
