// A path made absolute with every link resolved, for the containment
// checks of package and bundle paths (isWithinDir, replay_path.h).
#pragma once

#include <filesystem>
#include <optional>

namespace stewdesk::localui {

// nullopt when the entry does not exist or a link in it is broken.
std::optional<std::filesystem::path> realPath(const std::filesystem::path& p);

}  // namespace stewdesk::localui
