#include <gtest/gtest.h>

#include <filesystem>

#include "tools/testsupport/process.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::cmd {
namespace {

using testsupport::RunProcess;

const char kUsage[] =
    "Usage: stewdesk <serve|audit|plan|sim-inspect|capture|submit|login|logout|env|setups|update|version> "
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
