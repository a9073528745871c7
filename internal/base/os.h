// The few operating-system facilities every package may need.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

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
// The user's Documents folder, where the simulator keeps its replays,
// setups and settings ("" when unknown). Windows: the Documents known
// folder, which a user or OneDrive may have moved off the profile folder
// (its registered path expanded with this process's environment), else the
// profile's "Documents"; elsewhere the home's "Documents".
std::string UserDocumentsDir();
int ProcessID();
// The program's arguments after its name, in UTF-8. Windows hands main()
// the arguments in the ANSI code page, so they are taken from the wide
// command line there.
std::vector<std::string> CommandLineArgs(int argc, char** argv);
// Puts standard output and error into binary mode, so the program writes
// the same bytes on Windows ("\n", not "\r\n") as on Linux; on Windows,
// std::cout and std::cerr write to a console as UTF-16, which it shows
// right whatever its code page (files and pipes get the UTF-8 bytes).
void SetBinaryStdio();

}  // namespace stewdesk::base
