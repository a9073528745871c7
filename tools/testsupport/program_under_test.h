// How an end-to-end test runs a program it checks and names files for it:
// the Linux build directly, or a Windows build under Wine
// (tools/wine/run.sh), which sees Linux paths through its Z: drive.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace stewdesk::testsupport {

struct ProgramUnderTest {
  std::vector<std::string> launch;  // the program; or the Wine runner and the .exe
  bool underWine = false;

  // The whole command line for these arguments.
  std::vector<std::string> Command(const std::vector<std::string>& args) const;
  // A Linux path as the program sees it.
  std::string PathFor(const std::filesystem::path& p) const;
  // A path the program printed, back on Linux.
  std::filesystem::path PathFrom(const std::string& printed) const;
};

ProgramUnderTest LinuxProgram(const std::string& binary);
// runner: tools/wine/run.sh; exe: the Linux path of the .exe.
ProgramUnderTest WineProgram(const std::string& runner, const std::string& exe);

// A Linux path as a Windows program under Wine sees it (Wine's Z: drive is
// the root): "Z:\tmp\x".
std::string WinePath(const std::filesystem::path& p);
// A path a Windows program under Wine printed, back on Linux.
std::filesystem::path FromWinePath(std::string s);

}  // namespace stewdesk::testsupport
