// The evidence profile chosen in the Studio, remembered per environment in
// evidence_profile_choice.json in the configuration folder:
// {"environments": {"members": "quick", ...}}.
#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace stewdesk::steward {

inline constexpr std::string_view kChoiceFileName = "evidence_profile_choice.json";

// The profile name remembered for the environment; "" when none is (or the
// file is missing or cannot be read).
std::string LoadProfileChoice(const std::string& path, std::string_view env);

// Remembers name for env, keeping the other environments' choices; the file
// is replaced atomically (its folder created when missing). A file that
// exists but cannot be read or parsed is never overwritten: that is an error.
base::Status SaveProfileChoice(const std::string& path, std::string_view env, std::string_view name);

}  // namespace stewdesk::steward
