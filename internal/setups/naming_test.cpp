/*
 * Checks the naming rules with tables of names and expected messages, without touching the disk.
 * The helper msg turns a status into its message, or into "" on success, so one comparison covers
 * both the verdict and the exact wording. Many rows come in pairs around a limit: the longest
 * accepted name beside the first one that is too long.
 */
#include <gtest/gtest.h>

#include "internal/base/sha256.h"
#include "internal/setups/internal.h"
#include "internal/setups/setups.h"

namespace stewdesk::setups {
namespace {

// "" means the name is accepted.
std::string msg(const base::Status& st) { return st ? "" : st.error().message; }

TEST(Naming, CarDir) {
  // 64 characters pass and 65 do not. "_" and "-" are fine inside a name but not in front. "con"
  // satisfies the character rule and fails at the later reserved check, hence the other wording,
  // while "com0" passes because the reserved numbers run from 1 to 9.
  const std::pair<std::string, std::string> cases[] = {
      {"ferrari296gt3", ""},
      {"a", ""},
      {"mx5_cup-2", ""},
      {std::string(64, 'a'), ""},
      {std::string(65, 'a'), "invalid car directory name \"" + std::string(65, 'a') + "\""},
      {"Ferrari", "invalid car directory name \"Ferrari\""},
      {"_car", "invalid car directory name \"_car\""},
      {"-car", "invalid car directory name \"-car\""},
      {"car.x", "invalid car directory name \"car.x\""},
      {" car", "invalid car directory name \" car\""},
      {"", "invalid car directory name \"\""},
      {"con", "reserved car directory name \"con\""},
      {"lpt9", "reserved car directory name \"lpt9\""},
      {"com0", ""},
      {"console", ""},
  };
  for (const auto& [name, want] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(msg(ValidateCarDir(name)), want);
  }
}

TEST(Naming, StoFilename) {
  // The stem may have 80 characters, one first plus 79 more, not counting ".sto". Names shaped
  // like the installer's own backup and temporary files are refused. The reserved check looks at
  // the text before the first dot, so "COM1.race.sto" is caught, while "com10.sto" has a stem of
  // five characters and passes.
  const std::pair<std::string, std::string> cases[] = {
      {"race.sto", ""},
      {"Race.STO", ""},
      {"my setup_v2-final.sto", ""},
      {"a.b.sto", ""},
      {std::string(80, 'x') + ".sto", ""},
      {std::string(81, 'x') + ".sto", "invalid .sto filename \"" + std::string(81, 'x') + ".sto\""},
      {"race.sto ", "invalid .sto filename \"race.sto \""},
      {" race.sto", "invalid .sto filename \" race.sto\""},
      {".hidden.sto", "invalid .sto filename \".hidden.sto\""},
      {"a..b.sto", "invalid .sto filename \"a..b.sto\""},
      {"race.st", "invalid .sto filename \"race.st\""},
      {".sto", "invalid .sto filename \".sto\""},
      {"", "invalid .sto filename \"\""},
      {"a/b.sto", "invalid .sto filename \"a/b.sto\""},
      {"a\\b.sto", "invalid .sto filename \"a\\\\b.sto\""},
      {"race.sto.bak.1767000000000000000", "invalid .sto filename \"race.sto.bak.1767000000000000000\""},
      {".sto-0a1b.tmp", "invalid .sto filename \".sto-0a1b.tmp\""},
      {"aux.sto", "reserved .sto filename \"aux.sto\""},
      {"COM1.race.sto", "reserved .sto filename \"COM1.race.sto\""},
      {"com10.sto", ""},
      {"con1.sto", ""},
  };
  for (const auto& [name, want] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(msg(ValidateStoFilename(name)), want);
  }
}

TEST(Naming, Subdir) {
  // The limit is 48 characters, one first plus 47 more. An empty name is accepted because it
  // stands for no subfolder. "dir." and "a..b" consist of allowed characters and fail on the
  // placement of their dots.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Shared", ""},
      {"Season 3.v2", ""},
      {std::string(48, 'S'), ""},
      {std::string(49, 'S'), "invalid setup subdirectory \"" + std::string(49, 'S') + "\""},
      {"dir.", "invalid setup subdirectory \"dir.\""},
      {"a..b", "invalid setup subdirectory \"a..b\""},
      {"..", "invalid setup subdirectory \"..\""},
      {"a/b", "invalid setup subdirectory \"a/b\""},
      {"_x", "invalid setup subdirectory \"_x\""},
      {"nul", "reserved setup subdirectory \"nul\""},
      {"Prn.old", "reserved setup subdirectory \"Prn.old\""},
  };
  for (const auto& [name, want] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(msg(ValidateSubdir(name)), want);
  }
}

TEST(Naming, ReservedStem) {
  for (const char* s : {"CON", "prn", " aux ", "Nul", "COM1", "com9", "LPT1", "lpt5"}) {
    EXPECT_TRUE(isWindowsReservedStem(s)) << s;
  }
  // "COMA" has the right prefix and length but no digit from 1 to 9 at its end; "CO" and "" are
  // ruled out by length before the fourth character is read.
  for (const char* s : {"COM0", "LPT0", "COM10", "CONSOLE", "CO", "", "COMA"}) {
    EXPECT_FALSE(isWindowsReservedStem(s)) << s;
  }
}

TEST(Naming, Sha256Hex) {
  // Fixed digests are needed here because other tests compute their expected values with this same
  // function and would not notice if it were wrong.
  EXPECT_EQ(base::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(base::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace stewdesk::setups
