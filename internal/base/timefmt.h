#pragma once

#include <chrono>
#include <string>

namespace stewdesk::base {

// RFC 3339 with whole seconds in the local zone: "2026-12-31T07:35:53+01:00",
// or "...Z" when the local zone is UTC.
std::string FormatRFC3339Local(std::chrono::system_clock::time_point t);
// The same in UTC ("...Z").
std::string FormatRFC3339UTC(std::chrono::system_clock::time_point t);
// Milliseconds since 1970-01-01 UTC, as the service sends times.
std::chrono::system_clock::time_point FromUnixMillis(int64_t ms);

}  // namespace stewdesk::base
