// The six environments (separate deployments of the service) in their
// fixed order: profiles are built, loaded and saved in this order and
// messages list them in it.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace stewdesk::envprofile {

inline constexpr std::array<std::string_view, 6> KnownEnvs = {"alpha",  "beta",    "gamma",
                                                              "secure", "staging", "members"};
inline constexpr std::string_view kDefaultEnv = "members";

// True when the text, trimmed and lower-cased, is one of KnownEnvs.
bool IsValidEnv(std::string_view name);
// The canonical name for a valid text, otherwise "members".
std::string NormalizeEnv(std::string_view name);
// The names joined with sep ("alpha, beta, ..." or "alpha|beta|...").
std::string JoinEnvs(std::string_view sep);

}  // namespace stewdesk::envprofile
