// Pre-rendered capture bundles: a folder named by the replay's ticket id
// (the file name's part before the first "_") under the captures folder,
// holding manifest.json and the clips.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stewdesk::localui {

// The ticket of a replay file name; nullopt when it is not 1 to 64 of
// "A-Z a-z 0-9 _ -" (a name without "_" keeps its dot and so never maps).
std::optional<std::string> captureTicket(std::string_view replayFileName);

// Whether the captures folder (blank: none) has a bundle with a
// manifest.json for the replay file name.
bool hasCaptureBundle(const std::string& capturesDir, std::string_view replayFileName);

}  // namespace stewdesk::localui
