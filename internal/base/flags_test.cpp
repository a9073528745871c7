/*
 * Runs FlagSet over whole argument lists and compares the values, leftover arguments, exit code
 * and text written. parse() declares the same four flags for each call and copies the outcome into
 * a Parsed, so the first two tests are mostly tables of argument lists and expected outcomes. The
 * range test builds its own set, with flags bounded on one side only.
 */
#include "internal/base/flags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

namespace stewdesk::base {
namespace {

// Outcome of one parse() call. The initial n, fps and open are overwritten each time, so the
// flags' defaults are the ones declared in parse(), not these.
struct Parsed {
  std::string replay;
  int64_t n = 0;
  int64_t fps = 0;
  bool open = true;
  std::vector<std::string> rest;
  bool replaySet = false;
  int exitCode = -1;  // -1: parsed fine
  std::string err;
};

Parsed parse(const std::vector<std::string>& args) {
  std::ostringstream err;
  FlagSet fs("audit", &err);
  auto* replay = fs.String("replay", "", "path to the `file`");
  auto* n = fs.Int("n", 5, "how many");
  auto* fps = fs.IntInRange("fps", 60, 1, 240, "frames per second");
  auto* open = fs.Bool("open", true, "open the browser");
  Parsed p;
  auto st = fs.Parse(args);
  // The code is taken without checking the kind of error, so every failure of Parse, a help
  // request included, has to carry an ExitRequest.
  if (!st) p.exitCode = As<ExitRequest>(st.error())->code;
  p.replay = *replay;
  p.n = *n;
  p.fps = *fps;
  p.open = *open;
  p.rest = fs.Args();
  p.replaySet = fs.IsSet("replay");
  p.err = err.str();
  return p;
}

TEST(FlagSet, ArgumentLists) {
  using V = std::vector<std::string>;
  struct Case {
    V args;
    std::string replay;
    int64_t n;
    bool open;
    V rest;
  };
  // In the fourth row 0x10 is read as hexadecimal 16, then x ends the flags, so the later -n 3
  // lands in rest and n stays 16. A bare -open does not take "file" as its value, and -- is
  // dropped from rest while a lone - is kept.
  const Case cases[] = {
      {{}, "", 5, true, {}},
      {{"-replay", "a.rpy"}, "a.rpy", 5, true, {}},
      {{"--replay=b.rpy", "-n=7"}, "b.rpy", 7, true, {}},
      {{"--n", "0x10", "x", "-n", "3"}, "", 16, true, {"x", "-n", "3"}},
      {{"-open=false"}, "", 5, false, {}},
      {{"-open", "file"}, "", 5, true, {"file"}},
      {{"--", "-n", "2"}, "", 5, true, {"-n", "2"}},
      {{"-", "-n"}, "", 5, true, {"-", "-n"}},
      {{"-replay="}, "", 5, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Parsed p = parse(c.args);
    EXPECT_EQ(p.exitCode, -1) << p.err;
    EXPECT_EQ(p.replay, c.replay);
    EXPECT_EQ(p.n, c.n);
    EXPECT_EQ(p.open, c.open);
    EXPECT_EQ(p.rest, c.rest);
  }
  // The ends of a range are values like any other.
  EXPECT_EQ(parse({"-fps", "1"}).fps, 1);
  EXPECT_EQ(parse({"-fps=240"}).fps, 240);
  // An empty value equals the default, so only IsSet tells a flag given as empty from one left
  // out.
  EXPECT_TRUE(parse({"-replay="}).replaySet);
  EXPECT_FALSE(parse({"-n", "1"}).replaySet);
}

TEST(FlagSet, ErrorsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string firstLine;
  };
  // Twenty nines do not fit an int64_t, while 99999999999 does and fails only on the range. The -5
  // is taken as the value of -fps, not as another flag.
  const Case cases[] = {
      {{"-bogus"}, 2, "flag provided but not defined: -bogus"},
      {{"-n", "abc"}, 2, "invalid value \"abc\" for flag -n: parse error"},
      {{"-n", "99999999999999999999"}, 2, "invalid value \"99999999999999999999\" for flag -n: value out of range"},
      {{"-open=maybe"}, 2, "invalid boolean value \"maybe\" for -open: parse error"},
      {{"-replay"}, 2, "flag needs an argument: -replay"},
      {{"---x"}, 2, "bad flag syntax: ---x"},
      {{"-fps", "0"}, 2, "invalid value \"0\" for flag -fps: value out of range (1 to 240)"},
      {{"--fps=241"}, 2, "invalid value \"241\" for flag -fps: value out of range (1 to 240)"},
      {{"-fps", "99999999999"}, 2, "invalid value \"99999999999\" for flag -fps: value out of range (1 to 240)"},
      {{"-fps", "-5"}, 2, "invalid value \"-5\" for flag -fps: value out of range (1 to 240)"},
      {{"-h"}, 0, "Usage of audit:"},
      {{"-help"}, 0, "Usage of audit:"},
      {{"--help"}, 0, "Usage of audit:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstLine);
    Parsed p = parse(c.args);
    EXPECT_EQ(p.exitCode, c.code);
    EXPECT_EQ(p.err.substr(0, p.err.find('\n')), c.firstLine);
  }
  // The help lists flags by name, not in the order parse() declares them. The back-quoted word in
  // the usage text of replay becomes its argument name, and its empty default is not printed.
  EXPECT_EQ(parse({"-h"}).err,
            "Usage of audit:\n  -fps int\n    \tframes per second (default 60)\n  -n int\n    \thow many (default 5)\n  -open\n    \topen the browser (default true)\n"
            "  -replay file\n    \tpath to the file\n");
}

// A range open on one side takes every value on that side, down to the
// lowest integer, so a sentinel such as "negative: the default" stays usable.
TEST(FlagSet, OneSidedRanges) {
  struct Case {
    std::vector<std::string> args;
    int64_t atMost, atLeast;
    std::string firstLine;  // "" = parsed fine
  };
  // Failing rows hold 0 for both numbers, which are not compared then. The third row leaves out
  // -at-least, so its default 0 is expected.
  const Case cases[] = {
      {{"-at-most", "-9223372036854775808", "-at-least", "9223372036854775807"}, INT64_MIN, INT64_MAX, ""},
      {{"-at-most=0", "-at-least=-1"}, 0, -1, ""},
      {{"-at-most", "10"}, 10, 0, ""},
      {{"-at-most", "11"}, 0, 0, "invalid value \"11\" for flag -at-most: value out of range (at most 10)"},
      {{"-at-least", "-2"}, 0, 0, "invalid value \"-2\" for flag -at-least: value out of range (at least -1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::ostringstream err;
    FlagSet fs("t", &err);
    auto* atMost = fs.IntInRange("at-most", 0, INT64_MIN, 10, "");
    auto* atLeast = fs.IntInRange("at-least", 0, -1, INT64_MAX, "");
    auto st = fs.Parse(c.args);
    EXPECT_EQ(err.str().substr(0, err.str().find('\n')), c.firstLine);
    if (c.firstLine.empty()) {
      ASSERT_TRUE(st) << err.str();
      EXPECT_EQ(*atMost, c.atMost);
      EXPECT_EQ(*atLeast, c.atLeast);
    } else {
      // An ASSERT leaves the test at once, so error() is not read from a successful result.
      ASSERT_FALSE(st);
      EXPECT_EQ(As<ExitRequest>(st.error())->code, 2);
    }
  }
}

}  // namespace
}  // namespace stewdesk::base
