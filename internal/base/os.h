// The few operating-system facilities every package may need.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace stewdesk::base {

// Absolute path of the running executable; empty when it cannot be found.
std::string ExecutablePath();
// Broken-down local time and the zone's offset east of UTC in seconds.
void LocalTime(std::time_t t, std::tm& out, long& offsetSeconds);
void UTCTime(std::time_t t, std::tm& out);
// An environment variable; nullopt when unset.
std::optional<std::string> GetEnv(const std::string& name);
// The per-user configuration folder and the home folder ("" when unknown).
std::string UserConfigDir();
std::string UserHomeDir();
int ProcessID();

}  // namespace stewdesk::base
