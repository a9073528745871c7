// Evidence profiles: what a league's stewards ask of a protest (how much
// footage around the impact, which views of which car, real-time playback,
// a narrative, a filing deadline). Two are built in; a user adds their own
// in evidence_profiles.json in the configuration folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace stewdesk::steward {

// The camera groups a shot can use (the shot table's groups).
inline constexpr std::string_view kCameraGroups[] = {"Chase", "Cockpit", "Far Chase", "Rear Chase", "Chopper",
                                                     "Blimp"};

enum class AngleCar { kAccused, kProtester, kAny };

// One view stewards ask for: a car seen from one of the camera groups.
struct AngleRule {
  AngleCar Car = AngleCar::kAny;
  std::vector<std::string> CameraGroups;  // names from kCameraGroups
};

struct EvidenceProfile {
  std::string Name;
  double ContextBeforeSec = 10;  // footage before the impact
  double ContextAfterSec = 10;   // footage after it
  std::vector<AngleRule> Angles;
  bool RealSpeed = true;            // each required view recorded at real speed
  int64_t NarrativeMinChars = 20;   // code points of the narrative
  double DeadlineHours = 24;        // after the replay's time; 0 = none
};

inline constexpr std::string_view kStandardProfile = "standard";
inline constexpr std::string_view kQuickProfile = "quick";
inline constexpr std::string_view kProfilesFileName = "evidence_profiles.json";

// "standard" (the default) and "quick".
std::vector<EvidenceProfile> BuiltinProfiles();

// The built-in profiles followed by the user's from the text of
// evidence_profiles.json ({"profiles": [{"name": ..., keys}]}). A key a user
// profile leaves out takes the standard value. An unknown key, a bad value,
// a camera group outside kCameraGroups, a missing or repeated name (a
// built-in's included) is an error naming the profile and the key.
base::Result<std::vector<EvidenceProfile>> ParseEvidenceProfiles(std::string_view text);

// <configuration folder>/evidence_profiles.json
std::string DefaultEvidenceProfilesPath();

// The built-in profiles and the user's from path; a missing file gives the
// built-in ones alone. Errors name the file.
base::Result<std::vector<EvidenceProfile>> LoadEvidenceProfiles(const std::string& path);

// The profile of that name (empty = "standard"), or an error listing the
// known names.
base::Result<EvidenceProfile> FindProfile(const std::vector<EvidenceProfile>& profiles, std::string_view name);

}  // namespace stewdesk::steward
