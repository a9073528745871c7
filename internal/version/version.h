// The program's version text and the rules for comparing version numbers.
#pragma once

namespace stewdesk::version {

// Set at build time from the project version.
inline constexpr const char* kVersion = STEWDESK_VERSION;

}  // namespace stewdesk::version
