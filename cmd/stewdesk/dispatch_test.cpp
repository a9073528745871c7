#include <gtest/gtest.h>

#include <filesystem>

#include "tools/testsupport/cli_test_env.h"
#include "tools/testsupport/process.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::cmd {
namespace {

using testsupport::RunProcess;

const char kUsage[] =
    "Usage: stewdesk <serve|audit|plan|check|export|sim-inspect|capture|submit|login|logout|env|setups|update|version> "
    "[flags]\n";

TEST(Dispatch, CommandNamesAndStatuses) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {{"version"}, 0, "stewdesk 0.1.9\n", ""},
      {{"version", "--whatever", "x"}, 0, "stewdesk 0.1.9\n", ""},
      {{"Audit"}, 2, "", kUsage},
      {{""}, 2, "", kUsage},
      {{"nonsense", "-x"}, 2, "", kUsage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> argv = {STEWDESK_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = RunProcess(argv);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// Every command and sub-command answers a request for help with its usage
// on standard error and status 0, and does nothing else.
TEST(Dispatch, HelpEverywhere) {
  CliEnv env;
  using V = std::vector<std::string>;
  const V cases[] = {
      {"-h"},          {"--help"},        {"-help"},          {"audit", "-h"},         {"plan", "--help"},
      {"capture", "-h"}, {"submit", "-h"},  {"login", "-help"}, {"logout", "-h"},        {"update", "--help"},
      {"sim-inspect", "-h"}, {"env", "-h"}, {"env", "--help"},  {"env", "list", "-h"},   {"env", "use", "-h"},
      {"env", "set", "--help"}, {"env", "set", "beta", "-h"},    {"setups", "-h"},        {"setups", "--help"},
      {"setups", "local", "-h"}, {"setups", "install", "--help"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    auto r = env.Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Usage")) << r.err;
    EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(env.ProfilesPath()));

  // The program's own help names every command on a line of its own.
  auto r = env.Run({"--help"});
  EXPECT_TRUE(r.err.starts_with(kUsage)) << r.err;
  for (const char* name : {"serve", "audit", "plan", "sim-inspect", "capture", "submit", "login", "logout", "env",
                           "setups", "update", "version"}) {
    EXPECT_NE(r.err.find("\n  " + std::string(name) + " "), std::string::npos) << name;
  }
}

// Numbers outside what a command can use are refused like unparsable ones:
// the parser's message and option list, status 2, nothing done. A value
// with a documented meaning (a negative accused car, a frame rate of 0 or
// less, a share version below 1) is not refused; those are tested with
// their commands.
TEST(Dispatch, OutOfRangeNumbersAreRefused) {
  CliEnv env;
  struct Case {
    std::vector<std::string> args;
    std::string firstLine;
  };
  const Case cases[] = {
      {{"capture", "--fps", "99999999999", "--shot-list", "x.json", "--out", "o"},
       "invalid value \"99999999999\" for flag -fps: value out of range (at most 240)"},
      {{"capture", "--fps=241"}, "invalid value \"241\" for flag -fps: value out of range (at most 240)"},
      {{"plan", "--replay", "x.rpy", "--accused-car-idx", "9223372036854775808"},
       "invalid value \"9223372036854775808\" for flag -accused-car-idx: value out of range"},
      {{"setups", "share", "--family", "f", "--days", "-1"},
       "invalid value \"-1\" for flag -days: value out of range (0 to 3650)"},
      {{"setups", "share", "--family", "f", "--days", "3651"},
       "invalid value \"3651\" for flag -days: value out of range (0 to 3650)"},
      {{"setups", "share", "--family", "f", "--version", "2147483648"},
       "invalid value \"2147483648\" for flag -version: value out of range (at most 2147483647)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto r = env.Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
    EXPECT_NE(r.err.find("Usage of "), std::string::npos);
  }
}

TEST(Dispatch, StartupRemovesLeftoversOfAnUpdate) {
  testsupport::TempDir dir("stewdesk-[odd]*dir");
  auto exe = dir / "stewdesk";
  std::filesystem::copy_file(STEWDESK_BINARY, exe);
  for (const char* name : {"stewdesk.old", "stewdesk.old.4242", "stewdesk.old.x"}) {
    testsupport::WriteTestFile(dir / name, "old");
  }
  // Names that only look alike stay.
  for (const char* name : {"stewdesk.older", "other.old", "stewdesk.ol"}) {
    testsupport::WriteTestFile(dir / name, "keep");
  }
  // A leftover that cannot be removed (a non-empty folder) does not stop the command.
  testsupport::WriteTestFile(dir / "stewdesk.old.9" / "inner", "x");

  auto r = RunProcess({exe.string(), "version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "stewdesk 0.1.9\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "stewdesk.old"));
  EXPECT_FALSE(std::filesystem::exists(dir / "stewdesk.old.4242"));
  EXPECT_FALSE(std::filesystem::exists(dir / "stewdesk.old.x"));
  EXPECT_TRUE(std::filesystem::exists(dir / "stewdesk.older"));
  EXPECT_TRUE(std::filesystem::exists(dir / "other.old"));
  EXPECT_TRUE(std::filesystem::exists(dir / "stewdesk.ol"));
  EXPECT_TRUE(std::filesystem::exists(dir / "stewdesk.old.9" / "inner"));
}

}  // namespace
}  // namespace stewdesk::cmd
