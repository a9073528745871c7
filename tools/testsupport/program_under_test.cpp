/*
 * Builds command lines and translates paths so that one test can drive either a Linux binary or a
 * Windows one under Wine. The underWine flag alone decides whether PathFor and PathFrom translate
 * or pass the path through.
 */
#include "tools/testsupport/program_under_test.h"

namespace stewdesk::testsupport {

namespace fs = std::filesystem;

std::vector<std::string> ProgramUnderTest::Command(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = launch;
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::string ProgramUnderTest::PathFor(const fs::path& p) const { return underWine ? WinePath(p) : p.string(); }

fs::path ProgramUnderTest::PathFrom(const std::string& printed) const {
  return underWine ? FromWinePath(printed) : fs::path(printed);
}

ProgramUnderTest LinuxProgram(const std::string& binary) { return {{binary}, false}; }

ProgramUnderTest WineProgram(const std::string& runner, const std::string& exe) { return {{runner, exe}, true}; }

std::string WinePath(const fs::path& p) {
  // Made absolute first, because only a path from the root lines up with the Z: drive.
  std::string s = "Z:" + fs::absolute(p).string();
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

fs::path FromWinePath(std::string s) {
  // Only the Z: prefix is removed, in either case: z:\tmp\x becomes /tmp/x, while C:\a keeps its
  // drive and becomes C:/a.
  if (s.size() >= 2 && (s[0] == 'Z' || s[0] == 'z') && s[1] == ':') s.erase(0, 2);
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

}  // namespace stewdesk::testsupport
