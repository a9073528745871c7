/*
 * Picks a camera group for a requested name by ever looser matches: the whole name ignoring case,
 * a name containing the request, a fixed list of preferred names, then the first group.
 */
#include "internal/base/text.h"
#include "internal/capture/shot_plan.h"

namespace stewdesk::capture {

base::Result<kvsdk::CameraGroup> ResolveCameraGroup(const std::vector<kvsdk::CameraGroup>& groups,
                                                    const std::string& requested) {
  if (groups.empty()) return base::Fail("no camera groups available");
  const std::string wanted = base::ToLowerASCII(base::TrimSpace(requested));
  for (const auto& g : groups) {
    if (base::ToLowerASCII(g.GroupName) == wanted) return g;
  }
  // Runs only when no whole name matched, so "chase" picks Chase even if Far Chase stands earlier.
  for (const auto& g : groups) {
    if (base::ToLowerASCII(g.GroupName).find(wanted) != std::string::npos) return g;
  }
  for (const char* preferred : {"Chase", "Far Chase", "Chopper", "TV1", "Cockpit"}) {
    for (const auto& g : groups) {
      if (base::EqualFoldASCII(g.GroupName, preferred)) return g;
    }
  }
  return groups.front();
}

}  // namespace stewdesk::capture
