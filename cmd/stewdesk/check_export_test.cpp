// The check and export commands, run as the real program: statuses, text
// and JSON output, and the archive.
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/testsupport/cli_test_env.h"
#include "internal/base/json.h"
#include "internal/protest/shot_list.h"
#include "tools/testsupport/test_package.h"

namespace stewdesk::cmd {
namespace {

namespace fs = std::filesystem;

class StewardCommands : public ::testing::Test {
 protected:
  // The order of these members matters: root is made from env and complete is written below root,
  // and members are initialised in the order they are declared.
  CliEnv env;
  fs::path root = fs::path(env.Dir());
  // The replay of the fixture is from 2025; the deadline check only warns.
  fs::path complete = testsupport::WriteTestPackage(root / "pkg_0000000000aa");
};

TEST_F(StewardCommands, CheckStatusesAndOutput) {
  auto ok = env.Run({"check", "--package", complete.string()});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(ok.out.find("PASS context_before: 10.0 s before the impact (profile standard asks 10 s)\n"), std::string::npos);
  EXPECT_NE(ok.out.find("WARN deadline: the replay is from "), std::string::npos) << ok.out;
  EXPECT_EQ(ok.err, "");

  testsupport::TestPackageOptions shortSpec;
  // The clip starts 200 frames before the impact, which is 3.3 s at 60 frames per second and less
  // than the 5 s that quick asks for.
  shortSpec.captureStart = shortSpec.peak - 200;
  shortSpec.durationSec = 5.8;
  const fs::path shortPkg = testsupport::WriteTestPackage(root / "pkg_0000000000bb", shortSpec);
  auto failed = env.Run({"check", "--package", shortPkg.string(), "--json", "--profile", "quick"});
  EXPECT_EQ(failed.status, 1) << failed.err;
  // A failed check is a result and not an error of the program, so standard error stays empty
  // although the status is 1.
  EXPECT_EQ(failed.err, "");
  // The ordered JSON type keeps the keys as they were written; the plain one would sort them and
  // hide a change of order.
  auto j = nlohmann::ordered_json::parse(failed.out);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"profile", "ok", "checks"}));
  EXPECT_EQ(j["profile"], "quick");
  EXPECT_EQ(j["ok"], false);
  ASSERT_EQ(j["checks"].size(), 7u);
  // The suggested window can be checked by hand: frame 5700 at 60 per second is 95 s, shown as
  // 1:35.0, and the 600 frames up to 6300 are 10.0 s.
  EXPECT_EQ(j["checks"][0].dump(), R"x({"id":"context_before","status":"fail","message":"3.3 s before the impact (profile quick asks 5 s)",)x"
                                    R"x("fix":"set the clip window by hand from 1:35.0 to 1:45.0 (frames 5700-6300, 10.0 s) and render again (Edit & Re-Render)"})x");
  EXPECT_EQ(j["checks"][5].dump(), R"({"id":"deadline","status":"pass","message":"profile quick sets no filing deadline"})");
  // Compared as raw text, since parsing drops the line breaks and the indentation.
  EXPECT_TRUE(failed.out.starts_with("{\n  \"profile\": \"quick\",\n  \"ok\": false,\n  \"checks\": [\n    {\n      \"id\""));
  // Neither the text nor the JSON form may name the drivers.
  for (const auto& r : {ok, failed}) {
    EXPECT_EQ(r.out.find(testsupport::kTestAccusedName), std::string::npos);
    EXPECT_EQ(r.out.find(testsupport::kTestProtesterName), std::string::npos);
  }
}

TEST_F(StewardCommands, CheckOfAPlanBeforeRecording) {
  fs::create_directories(root / "plan");
  protest::ShotList list;
  list.Violation = "unsafe_rejoin";
  // The impact is at frame 5720, 200 frames after the start, hence 3.3 s before it. The clip of
  // 5.8 s ends 148 frames after the impact, which is 2.47 s and shown as 2.4, not rounded up.
  list.Window = protest::ShotWindow{5520, 5720, 5870, 5520, 5.8, ""};
  testsupport::WriteTestFile(root / "plan" / "shot_list.json", base::MarshalForFile(protest::ShotListToJson(list)));
  auto r = env.Run({"check", "--plan", (root / "plan").string()});
  EXPECT_EQ(r.status, 1);
  // The fix asks for 600 frames on either side of 5720, so 5120 to 6320. The list has no shots, so
  // every angle is missing, while real_speed passes because no view breaks it.
  EXPECT_EQ(r.out,
            "FAIL context_before: 3.3 s before the impact (profile standard asks 10 s). Fix: set the clip window by hand "
            "from 1:25.3 to 1:45.3 (frames 5120-6320, 20.0 s)\n"
            "FAIL context_after: 2.4 s after the impact (profile standard asks 10 s). Fix: set the clip window by hand "
            "from 1:25.3 to 1:45.3 (frames 5120-6320, 20.0 s)\n"
            "FAIL angles: missing: the accused car from its cockpit; the accused car from Chase, Far Chase or Rear Chase; "
            "your car from its cockpit; an overview from Chopper or Blimp. Fix: choose the accused car in Step 2\n"
            "PASS real_speed: every view the profile asks for plays at real speed\n");
}

TEST_F(StewardCommands, UsageAndReadErrors) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errStart;
  };
  // Wrong usage gives 2 and a package that cannot be read gives 1. The league profile is unknown
  // here because this test writes no profiles file.
  const Case cases[] = {
      {{"check"}, 2, "ERROR: give either --package DIR or --plan DIR\n"},
      {{"check", "--package", complete.string(), "--plan", complete.string()}, 2, "ERROR: give either --package DIR"},
      {{"check", "--package", complete.string(), "--profile", "league"}, 2,
       "ERROR: unknown evidence profile \"league\" (known: standard, quick)\n"},
      {{"check", "--package", (root / "absent").string()}, 1, "ERROR: "},
      {{"export", "--package", complete.string()}, 2, "ERROR: --package and --out are required\n"},
  };
  for (const auto& c : cases) {
    // The bare check case has a single argument, so the trace falls back to it instead of reading
    // past the end.
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    auto r = env.Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // Usage text may follow the message, so just the beginning is compared.
    EXPECT_TRUE(r.err.starts_with(c.errStart)) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// The user's evidence_profiles.json in the configuration folder: its profiles
// are checked against, and a broken one is an error whichever profile is
// asked for (a built-in one too).
TEST_F(StewardCommands, UserProfilesFromTheConfigurationFolder) {
  struct Case {
    const char* profiles;
    const char* profile;
    bool onStderr;  // where the wanted line is written
    const char* want;
  };
  // The first file has an unknown key and must fail even though standard is asked for. The second
  // is valid and asks for 12 s, more than the 10.0 s the package has.
  const Case cases[] = {
      {R"({"profiles": [{"name": "league", "camera_groups": []}]})", "standard", true,
       "evidence_profiles.json: profile \"league\" key \"camera_groups\": unknown key\n"},
      {R"({"profiles": [{"name": "league", "context_before_s": 12}]})", "league", false,
       "FAIL context_before: 10.0 s before the impact (profile league asks 12 s)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profiles);
    testsupport::WriteTestFile(fs::path(env.ConfigDir()) / "evidence_profiles.json", c.profiles);
    auto r = env.Run({"check", "--package", complete.string(), "--profile", c.profile});
    // Both cases end with 1 for different reasons, a broken file and a failed check, which is why
    // the text and its stream are checked too.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE((c.onStderr ? r.err : r.out).find(c.want), std::string::npos) << r.err << r.out;
  }
}

TEST_F(StewardCommands, ExportWritesTheArchive) {
  // The forms folder does not exist yet, so the export has to create it.
  const fs::path out = root / "forms" / "protest.zip";
  auto r = env.Run({"export", "--package", complete.string(), "--out", out.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // The deadline check warns for this package, as the first test shows, so a warning does not keep
  // the export from reporting that all checks passed.
  EXPECT_EQ(r.out, "Exported 12 files -> " + out.string() + " (profile standard: all checks passed)\n");
  EXPECT_TRUE(fs::is_regular_file(out));
  // The archive must be the single entry in the folder, so no temporary file is left beside it.
  EXPECT_EQ(testsupport::EntryCount(root / "forms"), 1u);
}

}  // namespace
}  // namespace stewdesk::cmd
