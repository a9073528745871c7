// env list|use|set end to end through the real binary.
#include <filesystem>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/testsupport/cli_test_env.h"
#include "internal/envprofile/profile.h"
#include "tools/kvservice/fake_service.h"

namespace stewdesk::cmd {
namespace {

using testsupport::ReadTestFile;
using testsupport::WriteTestFile;

// gtest builds a new fixture object for each test, so cli is not shared between tests. Within one
// test, though, each Run sees the files left by the runs before it, and several tests depend on
// that.
class EnvCommandTest : public ::testing::Test {
 protected:
  void writeProfiles(const std::string& text) {
    // The config folder may not exist before the first write. The call does nothing for a folder
    // that is already there, so a test can replace the profiles file as often as it needs.
    std::filesystem::create_directories(cli.ConfigDir());
    WriteTestFile(cli.ProfilesPath(), text);
  }
  CliEnv cli;
};

TEST_F(EnvCommandTest, ListShowsStoredProfiles) {
  auto r = cli.Run({"env"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Plain `env` must print exactly what `env list` prints, so the checks below hold for both
  // spellings.
  EXPECT_EQ(r.out, cli.Run({"env", "list"}).out);
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["active"], "members");
  std::vector<std::string> names;
  for (const auto& [k, v] : j["profiles"].items()) names.push_back(k);
  // nlohmann::json keeps object keys sorted, so this compares the set of profiles and not the
  // order in which they were printed. That is why members stands between gamma and secure.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta", "gamma", "members", "secure", "staging"}));
  EXPECT_EQ(j["profiles"]["beta"]["setups_dir"], cli.HomePath("Documents/Korvane-beta/setups"));
  EXPECT_EQ(j["profiles"]["members"]["worker_url"], "");
  EXPECT_EQ(j["profiles"]["members"]["authenticated"], false);
  // The exact count catches a seventh key, which the search for the six known ones below would
  // miss.
  EXPECT_EQ(j["profiles"]["gamma"].size(), 6u);
  // The parsed object has lost the printed order, so the order is checked on the raw text,
  // starting from the gamma block.
  size_t at = r.out.find("\"gamma\": {");
  for (const char* key :
       {"authenticated", "replay_dir", "session_worker_url", "setups_dir", "telemetry_dir", "worker_url"}) {
    // The quotes belong to the search text: without them worker_url would also match inside
    // session_worker_url.
    size_t next = r.out.find("\"" + std::string(key) + "\"", at);
    EXPECT_NE(next, std::string::npos) << key;
    at = next;  // keys in ascending order
  }
  // Pins the layout as well as the content: two spaces per level and active before profiles.
  EXPECT_TRUE(r.out.starts_with("{\n  \"active\": \"members\",\n  \"profiles\": {\n    \"alpha\": {\n"
                                "      \"authenticated\": false,\n      \"replay_dir\": "));
}

// "authenticated": the profile's own session file holds a session with a
// token, whatever address issued it ("session_worker_url" shows which).
// Whether the session serves the address in use is for the commands that
// use it to say.
TEST_F(EnvCommandTest, AuthenticatedMeansATokenInTheProfilesOwnSessionFile) {
  std::filesystem::create_directories(cli.ConfigDir());
  const std::string builtin(envprofile::kBuiltinWorkerURL);
  const std::string ownBetaFile = (std::filesystem::path(cli.Dir()) / "beta-own.json").string();
  // Builds {"profiles":{"beta":{"session_path":...}}}. Going through dump() escapes characters of
  // the path that JSON does not allow as they are, such as backslashes.
  const std::string ownBetaProfiles = nlohmann::json{{"profiles", {{"beta", {{"session_path", ownBetaFile}}}}}}.dump();
  auto session = [](const std::string& url, const std::string& token) {
    return nlohmann::json{{"worker_url", url}, {"token", token}}.dump();
  };
  struct Case {
    const char* name;
    std::string profiles;                      // "" = no profiles.json
    std::map<std::string, std::string> files;  // session files by path
    std::map<std::string, std::string> env;
    // Expected "authenticated" value of the two profiles.
    bool members, beta;
    // Expected session_worker_url of members, empty where no usable session is found, even if the
    // file names an address.
    std::string membersSessionURL;
  };
  // Where beta has a session path of its own, beta's usual file holds {}, so reading the wrong one
  // would give false. The built-in address is stored with a slash at its end and must be shown
  // with it, since the listing reports the address as saved.
  const Case cases[] = {
      {"after a login to an address not saved", "", {{cli.SessionPath("members"), session("https://b.example", "x")}},
       {}, true, false, "https://b.example"},
      {"the built-in address", "", {{cli.SessionPath("members"), session(builtin + "/", "x")}}, {}, true, false,
       builtin + "/"},
      {"beta's own file", "", {{cli.SessionPath("beta"), session("https://b.example", "x")}}, {}, false, true, ""},
      {"a session path of beta's own", ownBetaProfiles,
       {{ownBetaFile, session("https://b.example", "x")}, {cli.SessionPath("beta"), "{}"}}, {}, false, true, ""},
      {"no token", "", {{cli.SessionPath("members"), session("https://b.example", "")}}, {}, false, false, ""},
      {"unreadable session file", "", {{cli.SessionPath("members"), "{\"token\": "}}, {}, false, false, ""},
      {"a token in the environment only", "", {},
       {{"STEWDESK_WORKER_URL", "https://b.example"}, {"STEWDESK_TOKEN", "t"}}, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one cli, so files left by the case before would decide the result of the
    // next. Removing a file that does not exist is no error here.
    for (const auto& path : {cli.ProfilesPath(), cli.SessionPath("members"), cli.SessionPath("beta"), ownBetaFile}) {
      std::filesystem::remove(path);
    }
    if (!c.profiles.empty()) WriteTestFile(cli.ProfilesPath(), c.profiles);
    for (const auto& [path, text] : c.files) WriteTestFile(path, text);
    auto r = cli.Run({"env", "list"}, c.env);
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = nlohmann::json::parse(r.out)["profiles"];
    EXPECT_EQ(j["members"]["authenticated"], c.members);
    EXPECT_EQ(j["beta"]["authenticated"], c.beta);
    EXPECT_EQ(j["members"]["session_worker_url"], c.membersSessionURL);
    // Every case that gives beta a session uses this one address, so the flag is enough to derive
    // the expected value.
    EXPECT_EQ(j["beta"]["session_worker_url"], c.beta ? "https://b.example" : "");
  }
}

TEST_F(EnvCommandTest, UseAndSet) {
  // The name is matched without regard to case and saved in lower case.
  auto r = cli.Run({"env", "use", "Beta"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Active environment set to beta\n");
  // Compares the whole file: choosing an environment stores only the choice, and no built-in
  // values are copied into profiles.
  EXPECT_EQ(ReadTestFile(cli.ProfilesPath()), "{\n  \"active\": \"beta\",\n  \"profiles\": {}\n}");

  // The input is untidy on purpose: the expected output has the scheme and host in lower case, no
  // slash at the end of the address and no spaces around the folder.
  r = cli.Run({"env", "set", "gamma", "--worker-url", "HTTPS://G.example/", "--setups-dir", "  /s  "});
  ASSERT_EQ(r.status, 0) << r.err;
  // The answer shows the profile in effect and not just the two values given: the folders and the
  // session path that were not set appear with their defaults.
  EXPECT_EQ(r.out, "{\n  \"name\": \"gamma\",\n  \"worker_url\": \"https://g.example\",\n  \"setups_dir\": \"/s\",\n"
                   "  \"telemetry_dir\": " + JsonText(cli.HomePath("Documents/Korvane-gamma/telemetry")) + ",\n" +
                   "  \"replay_dir\": " + JsonText(cli.HomePath("Documents/Korvane-gamma/replay")) + ",\n" +
                   "  \"session_path\": " + JsonText(cli.SessionPath("gamma")) + "\n}\n");
  // Taken after the last good edit, to prove that the refused edit below changes nothing.
  std::string saved = ReadTestFile(cli.ProfilesPath());

  // A lone slash was accepted and dropped above; a real path is refused.
  r = cli.Run({"env", "set", "gamma", "--worker-url", "https://g.example/path"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: worker_url must be an origin without a path\n");
  EXPECT_EQ(ReadTestFile(cli.ProfilesPath()), saved);

  // An empty value is not the same as a missing flag: it clears worker_url, while setups_dir, not
  // mentioned here, keeps the /s from the earlier call.
  r = cli.Run({"env", "set", "gamma", "--worker-url="});
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = nlohmann::json::parse(ReadTestFile(cli.ProfilesPath()));
  EXPECT_EQ(j["active"], "beta");
  EXPECT_EQ(j["profiles"]["gamma"]["worker_url"], "");
  EXPECT_EQ(j["profiles"]["gamma"]["setups_dir"], "/s");
}

TEST_F(EnvCommandTest, UsageErrors) {
  // The usage text has its own order, with members last, unlike the sorted listing.
  const std::string names = "alpha|beta|gamma|secure|staging|members";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"env", "remove"}, "ERROR: usage: stewdesk env <list|use|set> ...\n"},
      {{"env", "use", "prod"}, "ERROR: usage: stewdesk env use <" + names + ">\n"},
      {{"env", "use"}, "ERROR: usage: stewdesk env use <" + names + ">\n"},
      {{"env", "set"},
       "ERROR: usage: stewdesk env set <" + names +
           "> [--worker-url ...] [--setups-dir ...] [--telemetry-dir ...] [--replay-dir ...]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    auto r = cli.Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
  // Checked before the next run, so it covers exactly the refused commands of the loop: none of
  // them may create the file.
  EXPECT_FALSE(std::filesystem::exists(cli.ProfilesPath()));
  // An unknown flag ends with status 2, unlike the usage errors above, which end with 1.
  EXPECT_EQ(cli.Run({"env", "set", "beta", "--bogus", "x"}).status, 2);
}

TEST_F(EnvCommandTest, BrokenProfilesFileLosesNothing) {
  // An invalid address: the rest of the file survives the save.
  writeProfiles(R"({"active":"gamma","profiles":{"gamma":{"worker_url":"http://evil.example"},
                   "beta":{"setups_dir":"/keep/me"}}})");
  auto r = cli.Run({"env", "use", "alpha"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The bad entry is reported as a warning: the command still succeeds.
  EXPECT_NE(r.err.find("profile gamma has invalid worker_url"), std::string::npos) << r.err;
  auto j = nlohmann::json::parse(ReadTestFile(cli.ProfilesPath()));
  EXPECT_EQ(j["active"], "alpha");
  EXPECT_EQ(j["profiles"]["beta"]["setups_dir"], "/keep/me");
  // Only the invalid entry is lost in the save; beta's folder, checked above, is carried over.
  EXPECT_FALSE(j["profiles"].contains("gamma"));

  // A file that does not parse is left alone and the edit refused.
  writeProfiles("{\"active\": \"beta\", oops");
  // Both subcommands that write are tried. The broken text is written once only, because the first
  // refusal must leave it in place for the second.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"env", "use", "alpha"},
                                                std::vector<std::string>{"env", "set", "beta", "--setups-dir", "/x"}}) {
    r = cli.Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("ERROR: parse " + cli.ProfilesPath() + ": invalid JSON")) << r.err;
    EXPECT_EQ(ReadTestFile(cli.ProfilesPath()), "{\"active\": \"beta\", oops");
  }
  // Listing still works from the built-in profiles.
  EXPECT_EQ(cli.Run({"env"}).status, 0);
}

TEST_F(EnvCommandTest, OwnAddressBeatsSharedOnes) {
  kvservice::FakeService svc;
  ASSERT_TRUE(svc.Start());
  svc.AddGrant({.code = "C"});
  ASSERT_EQ(cli.Run({"env", "set", "members", "--worker-url", svc.URL()}).status, 0);
  // The environment variable names another address. If it won over the saved one, the login would
  // not reach svc and the count below would be 0.
  auto r = cli.Run({"login", "--code", "C"}, {{"STEWDESK_WORKER_URL", "https://unused.example"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(svc.RequestsTo("/api/auth/redeem").size(), 1u);
}

}  // namespace
}  // namespace stewdesk::cmd
