// Containment of a path in a folder, both already absolute and free of
// links: the folder itself is not within itself.
#pragma once

#include <filesystem>
#include <optional>

namespace stewdesk::localui {

bool isWithinDir(const std::filesystem::path& base, const std::filesystem::path& target);

// Absolute and with every link resolved; the entry must exist.
std::optional<std::filesystem::path> realPath(const std::filesystem::path& p);

}  // namespace stewdesk::localui
