#include "internal/base/flags.h"

#include <gtest/gtest.h>

#include <sstream>

namespace stewdesk::base {
namespace {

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
  EXPECT_TRUE(parse({"-replay="}).replaySet);
  EXPECT_FALSE(parse({"-n", "1"}).replaySet);
}

TEST(FlagSet, ErrorsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string firstLine;
  };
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
  EXPECT_EQ(parse({"-h"}).err,
            "Usage of audit:\n  -fps int\n    \tframes per second (default 60)\n  -n int\n    \thow many (default 5)\n  -open\n    \topen the browser (default true)\n"
            "  -replay file\n    \tpath to the file\n");
}

}  // namespace
}  // namespace stewdesk::base
