// The program's version text and the rules for comparing version numbers.
//
// A version is three dot-separated non-negative decimal numbers (major,
// minor, patch). Surrounding white space, one leading "v" and then one
// leading "V" are dropped, and everything from the first "-" or "+" on (a
// pre-release or build suffix) is ignored: "v1.2.3-beta" reads as 1.2.3.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace stewdesk::version {

// Set at build time from the project version.
inline constexpr const char* kVersion = STEWDESK_VERSION;

struct Number {
  int64_t major = 0;
  int64_t minor = 0;
  int64_t patch = 0;
};

// The three numbers of a version text; nullopt when it does not parse.
std::optional<Number> Parse(std::string_view text);

// -1, 0 or 1 as a is older than, equal to or newer than b (major, then
// minor, then patch); nullopt when either text does not parse.
std::optional<int> Compare(std::string_view a, std::string_view b);

// Whether a is newer than b. A parseable a counts as newer than an
// unparseable b; an unparseable a is never newer.
bool IsNewer(std::string_view a, std::string_view b);

}  // namespace stewdesk::version
