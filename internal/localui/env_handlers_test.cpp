/*
 * Drives GET and POST /api/env through a TestStudio and checks three things: the JSON that comes
 * back, the state a later GET shows, and the text left in profiles.json. Requests within one test
 * go to the same studio, so each step starts from what the earlier ones left and their order
 * matters. Tests that care about the file or the command line fill a Config before the studio is
 * built, as the server takes its starting state from it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/envprofile/profile.h"
#include "internal/envprofile/store_file.h"
#include "internal/localui/env_state.h"
#include "tools/testsupport/test_server.h"
#include "internal/serviceclient/session.h"

namespace stewdesk::localui {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::BodyJSON;
using testing::TestStudio;

// Compared as a whole, so adding, renaming or reordering an environment means changing this text
// too. The order here is the one JoinEnvs gives, not the sorted order of the view's "profiles".
constexpr const char* kEnvNames = "env must be one of: alpha, beta, gamma, secure, staging, members";

// Uses EXPECT, so a wrong status is reported with both bodies and the test runs on with the parsed
// answer. A refusal has to be announced through wantStatus, since the default expects success.
json post(TestStudio& s, const std::string& body, int wantStatus = 200) {
  Response r = s.Do("POST", "/api/env", body);
  EXPECT_EQ(r.status, wantStatus) << body << " -> " << r.body;
  return BodyJSON(r);
}

// nlohmann::json sorts object members when it parses, so the key comparison proves which
// environments are listed, not the order in which the server wrote them.
TEST(EnvEndpoints, ViewListsAllSixProfiles) {
  TestStudio studio;
  json v = BodyJSON(studio.Do("GET", "/api/env"));
  EXPECT_EQ(v["active"], "members");
  EXPECT_EQ(v["shared_worker_url"], "https://protests.stewdesk.app");
  std::vector<std::string> keys;
  for (const auto& [k, _] : v["profiles"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "beta", "gamma", "members", "secure", "staging"}));
  EXPECT_EQ(v["profile"], v["profiles"]["members"]);
  EXPECT_EQ(v["profile"]["dedicated_url"], false);
  EXPECT_EQ(v["profile"]["authenticated"], false);
  EXPECT_FALSE(v.contains("warning"));
}

// The rows run in sequence against one studio, so a refused row must show the environment of the
// last accepted one: alpha, set by the third row, stays through the four refusals that follow.
// That third row also shows that an "active" of blanks counts as empty, which lets "env" decide.
TEST(EnvEndpoints, SelectsAndChangesTheActiveEnvironment) {
  TestStudio studio;
  struct Case {
    const char* body;
    int status;
    const char* active;  // after the request
    const char* error;
  };
  const Case cases[] = {
      {R"({"env": "Beta"})", 200, "beta", nullptr},
      {R"({"active": "gamma", "env": "beta"})", 200, "gamma", nullptr},
      {R"({"active": "  ", "env": " alpha "})", 200, "alpha", nullptr},
      {R"({"env": "delta"})", 400, "alpha", kEnvNames},
      {R"({"env": "beta", "worker_url": "ftp://svc.example"})", 400, "alpha",
       "worker_url must use https (or http for localhost/127.0.0.1)"},
      {R"({"env": 5})", 400, "alpha", "invalid JSON"},
      {"not json", 400, "alpha", "invalid JSON"},
      {R"({"env": "members"})", 200, "members", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    json r = post(studio, c.body, c.status);
    if (c.error) {
      // Comparing the whole object also proves that a refusal carries nothing besides "error".
      EXPECT_EQ(r, (json{{"error", c.error}}));
    }
    EXPECT_EQ(BodyJSON(studio.Do("GET", "/api/env"))["active"], c.active);
  }
  // Asks the server's in-process state directly, so the last change is seen to reach what handlers
  // use and not just the JSON view.
  EXPECT_EQ(activeProfile(*studio.server).Name, "members");
}

TEST(EnvEndpoints, AddressChangesSharedOrOwn) {
  TestStudio studio;
  // Without an address of its own, the change is the shared address.
  json v = post(studio, R"({"worker_url": "https://shared.example/"})");
  // The address was posted with a trailing slash and comes back without it. Beta shows it too,
  // because it has no address of its own.
  EXPECT_EQ(v["shared_worker_url"], "https://shared.example");
  EXPECT_EQ(v["profiles"]["beta"]["worker_url"], "https://shared.example");
  EXPECT_EQ(v["profiles"]["members"]["dedicated_url"], false);

  v = post(studio, R"({"env": "alpha", "worker_url": "https://alpha.example", "per_env_override": true})");
  EXPECT_EQ(v["profile"]["worker_url"], "https://alpha.example");
  EXPECT_EQ(v["profile"]["dedicated_url"], true);
  // The override flag sent alpha's address to its own profile, so the shared one must not have
  // moved.
  EXPECT_EQ(v["shared_worker_url"], "https://shared.example");
  // A profile with its own address keeps changing its own.
  v = post(studio, R"({"worker_url": "https://alpha2.example"})");
  EXPECT_EQ(v["profile"]["worker_url"], "https://alpha2.example");
  EXPECT_EQ(v["shared_worker_url"], "https://shared.example");
  // An empty address with the override flag removes the own address.
  v = post(studio, R"({"worker_url": "", "per_env_override": true})");
  EXPECT_EQ(v["profile"]["dedicated_url"], false);
  EXPECT_EQ(v["profile"]["worker_url"], "https://shared.example");

  // Three kinds of value in one body: text is trimmed, an empty string is stored as a value, and
  // null counts as absent, so telemetry_dir keeps its non-empty default.
  v = post(studio, R"({"replay_dir": "  /data/replays  ", "setups_dir": "", "telemetry_dir": null})");
  EXPECT_EQ(v["profile"]["replay_dir"], "/data/replays");
  EXPECT_EQ(v["profile"]["setups_dir"], "");
  EXPECT_NE(v["profile"]["telemetry_dir"], "");

}

TEST(EnvEndpoints, SavesOnlyWhatTheUserChanged) {
  Config cfg;
  cfg.WorkerURL = "http://127.0.0.1:9/";
  cfg.ReplayDir = "/override/replays";
  cfg.SessionPath = "/override/session.json";
  TestStudio studio(std::move(cfg), {{"STEWDESK_WORKER_URL", "http://127.0.0.1:7"}});
  json before = BodyJSON(studio.Do("GET", "/api/env"));
  // The configured address (port 9) wins over the environment variable (port 7); neither may turn
  // up in the file later.
  EXPECT_EQ(before["shared_worker_url"], "http://127.0.0.1:9");
  EXPECT_EQ(before["profile"]["replay_dir"], "/override/replays");

  json v = post(studio, R"({"setups_dir": "/mine/setups"})");
  EXPECT_EQ(v["profile"]["replay_dir"], "/override/replays");  // still in force while running
  EXPECT_EQ(v["profile"]["setups_dir"], "/mine/setups");
  // The handler applies the change to a running and a saved store and writes only the saved one.
  // Searching the raw text catches an override under whatever key it might be written.
  std::string saved = testsupport::ReadTestFile(studio.server->cfg.ProfilesPath);
  EXPECT_NE(saved.find("/mine/setups"), std::string::npos) << saved;
  for (const char* leaked : {"127.0.0.1:9", "127.0.0.1:7", "/override/"}) {
    EXPECT_EQ(saved.find(leaked), std::string::npos) << leaked << " in " << saved;
  }
}

// With "--env beta" the Studio shows beta; a change made there is saved
// for beta, and the saved active environment stays the file's own.
TEST(EnvEndpoints, ChangesUnderACommandLineEnvironmentAreSavedForIt) {
  Config cfg;
  cfg.EnvName = "Beta";
  TestStudio studio(std::move(cfg));
  json v = post(studio, R"({"replay_dir": "/mine/replays"})");
  EXPECT_EQ(v["active"], "beta");
  EXPECT_EQ(v["profile"]["replay_dir"], "/mine/replays");

  auto loaded = envprofile::LoadStore(studio.server->cfg.ProfilesPath, envprofile::ReadEnvVars());
  ASSERT_FALSE(loaded.err) << loaded.err->message;
  // The body named no environment, so the edit leaves Active alone in both stores. The running
  // store shows beta while the file keeps members.
  EXPECT_EQ(loaded.store.Active, "members");
  EXPECT_EQ(envprofile::StoredProfile(loaded.store, "beta", envprofile::ReadEnvVars()).ReplayDir, "/mine/replays");
  // Members still has its default folder, so the change went to beta alone.
  EXPECT_EQ(envprofile::StoredProfile(loaded.store, "members", envprofile::ReadEnvVars()).ReplayDir,
            envprofile::DefaultProfile("members", envprofile::ReadEnvVars()).ReplayDir);
}

// A file that cannot be parsed stays as it is; every change still holds
// for this run, in memory, and its answer says that it is not saved.
TEST(EnvEndpoints, UnreadableProfilesAreNeverOverwritten) {
  testsupport::TempDir dir;
  std::string path = (dir / "profiles.json").string();
  // Cut off after the first member, so it does not parse. Its "beta" must not be picked up, which
  // is why the view shows members below.
  testsupport::WriteTestFile(path, "{\"active\": \"beta\",");
  Config cfg;
  cfg.ProfilesPath = path;
  TestStudio studio(std::move(cfg));
  json v = BodyJSON(studio.Do("GET", "/api/env"));
  ASSERT_TRUE(v.contains("warning"));
  std::string warning = v["warning"];
  EXPECT_EQ(v["active"], "members");

  const std::string notSaved = "profiles.json could not be loaded (" + warning +
                               "); this change applies until the Studio stops and is not saved \u2014 fix or remove "
                               "the file to keep changes";
  json r = post(studio, R"({"env": "alpha"})");
  EXPECT_EQ(r["active"], "alpha");
  EXPECT_EQ(r["save_warning"], notSaved);
  // A second change on top of the first: alpha stays active in memory although nothing was written
  // in between.
  r = post(studio, R"({"worker_url": "https://svc.example", "per_env_override": true, "replay_dir": "/r"})");
  EXPECT_EQ(r["profile"]["worker_url"], "https://svc.example");
  EXPECT_EQ(r["profile"]["replay_dir"], "/r");
  EXPECT_EQ(r["save_warning"], notSaved);
  // Refusals stay refusals, and change nothing.
  r = post(studio, R"({"env": "prod"})", 400);
  // The unknown name is refused before the handler reaches the save step, where the warning text
  // is made.
  EXPECT_FALSE(r.contains("save_warning"));
  EXPECT_EQ(testsupport::ReadTestFile(path), "{\"active\": \"beta\",");
  json view = BodyJSON(studio.Do("GET", "/api/env"));
  EXPECT_EQ(view["active"], "alpha");
  // The load error is cleared only when the file was readable, so the view keeps its warning after
  // accepted changes. "save_warning" belongs to the POST answer alone.
  EXPECT_EQ(view["warning"], warning);
  EXPECT_FALSE(view.contains("save_warning"));
  // Another endpoint reports the new address too, so the unsaved change is in force beyond
  // /api/env.
  EXPECT_EQ(BodyJSON(studio.Do("GET", "/api/config"))["worker_url"], "https://svc.example");
}

// Unlike a file that does not parse, this one loads with a warning and is still written to. The
// successful save then clears the load error, so the POST answer has no "warning".
TEST(EnvEndpoints, AnInvalidStoredAddressAloneKeepsTheFileAndAllowsChanges) {
  testsupport::TempDir dir;
  std::string path = (dir / "profiles.json").string();
  testsupport::WriteTestFile(path, R"({"active": "beta", "worker_url": "ftp://bad.example"})");
  Config cfg;
  cfg.ProfilesPath = path;
  TestStudio studio(std::move(cfg));
  json v = BodyJSON(studio.Do("GET", "/api/env"));
  EXPECT_EQ(v["active"], "beta");  // the rest of the file applies
  EXPECT_TRUE(v.contains("warning"));
  v = post(studio, R"({"replay_dir": "/r"})");
  EXPECT_FALSE(v.contains("warning"));
  EXPECT_EQ(v["active"], "beta");
  EXPECT_NE(testsupport::ReadTestFile(path).find("\"/r\""), std::string::npos);
}

TEST(EnvEndpoints, SaveFailureKeepsTheOldStore) {
  testsupport::TempDir dir;
  // A regular file stands where the path needs a directory, so saving to "file/profiles.json" must
  // fail.
  testsupport::WriteTestFile(dir / "file", "");
  Config cfg;
  cfg.ProfilesPath = (dir / "file" / "profiles.json").string();
  TestStudio studio(std::move(cfg));
  Response r = studio.Do("POST", "/api/env", R"({"env": "beta"})");
  EXPECT_EQ(r.status, 500);
  EXPECT_FALSE(BodyJSON(r)["error"].get<std::string>().empty());
  // The handler returns its 500 before it swaps in the edited stores, so the refused switch to
  // beta leaves no trace.
  EXPECT_EQ(BodyJSON(studio.Do("GET", "/api/env"))["active"], "members");
}

TEST(EnvEndpoints, AuthenticatedFollowsTheSessionFile) {
  TestStudio studio;
  serviceclient::Session s;
  s.WorkerURL = "https://protests.stewdesk.app";
  s.Token = "secret-token";
  // Written to the session path the server itself resolves for the active profile, since that is
  // where the view looks for a token.
  ASSERT_TRUE(serviceclient::SaveSession(activeProfile(*studio.server).SessionPath, s));
  json v = BodyJSON(studio.Do("GET", "/api/env"));
  EXPECT_EQ(v["profiles"]["members"]["authenticated"], true);
  // An environment on the shared address shares the session; one with an
  // address of its own has its own session file.
  EXPECT_EQ(v["profiles"]["alpha"]["authenticated"], true);
  post(studio, R"({"env": "alpha", "worker_url": "https://alpha.example", "per_env_override": true})");
  v = BodyJSON(studio.Do("GET", "/api/env"));
  // Alpha's own address moved it to a different session file, which does not exist here. Members
  // still reads the shared one.
  EXPECT_EQ(v["profiles"]["alpha"]["authenticated"], false);
  EXPECT_EQ(v["profiles"]["members"]["authenticated"], true);
  // Searches the raw body, so a token under an unexpected key would be found as well.
  EXPECT_EQ(studio.Do("GET", "/api/env").body.find("secret-token"), std::string::npos);
}

}  // namespace
}  // namespace stewdesk::localui
