/*
 * Checks the environment profiles from single names up to the saved file. Values come from
 * built-in defaults, then environment variables, then the profile file, and the tests follow an
 * address or a session path through those layers with the Effective functions. ReadEnvVars is
 * called again after each change of a variable, since an EnvVars value is a snapshot. The file
 * tests write real files in temporary folders and compare exact text and messages, so a change to
 * the wording or the JSON layout has to be made here as well. The last test applies single edits
 * to a store and checks that a refused edit changes nothing.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "internal/envprofile/env_names.h"
#include "internal/envprofile/env_vars.h"
#include "internal/envprofile/paths.h"
#include "internal/envprofile/profile.h"
#include "internal/envprofile/store_edit.h"
#include "internal/envprofile/store_file.h"
#include "internal/envprofile/worker_url.h"
#include "tools/testsupport/platform.h"
#include "tools/testsupport/tempdir.h"
#include "tools/testsupport/test_env.h"

namespace stewdesk::envprofile {
namespace {

using testsupport::ReadTestFile;
using testsupport::WriteTestFile;

TEST(EnvNames, NormalizeAndValidate) {
  EXPECT_EQ(NormalizeEnv("  Beta "), "beta");
  EXPECT_EQ(NormalizeEnv(""), "members");
  // An unknown name silently becomes members here, while IsValidEnv below refuses the same text;
  // code that must reject a wrong name has to ask IsValidEnv first.
  EXPECT_EQ(NormalizeEnv("prod"), "members");
  EXPECT_TRUE(IsValidEnv("STAGING"));
  EXPECT_FALSE(IsValidEnv("prod"));
  EXPECT_FALSE(IsValidEnv(""));
  EXPECT_EQ(JoinEnvs(", "), "alpha, beta, gamma, secure, staging, members");
}

TEST(ValidateWorkerURL, Table) {
  struct Case {
    const char* in;
    const char* want;  // normalized origin, or the error message
    bool ok;
  };
  const Case cases[] = {
      {"  HTTPS://Example.COM/ ", "https://example.com", true},
      {"https://example.com:8443", "https://example.com:8443", true},
      {"http://localhost:8787", "http://localhost:8787", true},
      {"http://127.0.0.1", "http://127.0.0.1", true},
      {"http://[::1]:9000", "http://[::1]:9000", true},
      {"   ", "", true},
      {"http://example.com", "worker_url must use https (or http for localhost/127.0.0.1)", false},
      {"ftp://example.com", "worker_url must use https (or http for localhost/127.0.0.1)", false},
      {"https://example.com/api", "worker_url must be an origin without a path", false},
      {"example.com", "worker_url must be an origin without a path", false},
      {"https://user:pw@example.com", "worker_url cannot contain credentials, query parameters, or fragments", false},
      {"https://example.com?x=1", "worker_url cannot contain credentials, query parameters, or fragments", false},
      {"https://example.com#top", "worker_url cannot contain credentials, query parameters, or fragments", false},
      {"https://", "worker_url must include a hostname", false},
      {"https://exa mple.com", "invalid worker_url: parse \"https://exa mple.com\": invalid character \" \" in host name",
       false},
      {"https://example.com:80x", "invalid worker_url: parse \"https://example.com:80x\": invalid port \":80x\" after host",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto r = ValidateWorkerURL(c.in);
    if (c.ok) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(*r, c.want);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.want);
      // Every refusal must carry the InvalidWorkerURL kind as well as its text, so that a bad
      // address can be told from other errors without comparing messages.
      EXPECT_NE(base::As<InvalidWorkerURL>(r.error()), nullptr);
    }
  }
}

TEST(Profiles, DefaultsAndPrecedence) {
  // Paths compare by their parts: Windows spells the separators its way.
  namespace fs = std::filesystem;
  testsupport::ScopedTestEnv env;
  std::string cfg = env.ConfigDir();
  std::string home = (env.Dir() / "home").string();
  // No address variable is meant to be set at this point, so all six environments fall back to the
  // built-in address.
  Store s = DefaultStore(ReadEnvVars());
  ASSERT_EQ(s.Profiles.size(), 6u);
  for (auto name : KnownEnvs) EXPECT_EQ(EffectiveWorkerURL(s, name, ReadEnvVars()), std::string(kBuiltinWorkerURL));
  EXPECT_EQ(fs::path(EffectiveSessionPath(s, "members")), fs::path(cfg + "/session.json"));
  // beta shares the service, so the session too.
  EXPECT_EQ(fs::path(EffectiveSessionPath(s, "beta")), fs::path(cfg + "/session.json"));
  EXPECT_EQ(fs::path(s.Profiles["members"].SetupsDir), fs::path(home + "/Documents/Korvane/setups"));
  EXPECT_EQ(fs::path(s.Profiles["beta"].ReplayDir), fs::path(home + "/Documents/Korvane-beta/replay"));
  // The profile holds a session file of its own even though the effective path above is the shared
  // session.json. Which of the two applies depends on whether the environment has its own address.
  EXPECT_EQ(fs::path(s.Profiles["beta"].SessionPath), fs::path(cfg + "/session-beta.json"));
  // A null store is valid input and gives the address that holds without any profile.
  EXPECT_EQ(EffectiveWorkerURL(nullptr, "beta", ReadEnvVars()), std::string(kBuiltinWorkerURL));

  // Per-environment variable: beta gets its own address and session file.
  env.Set("STEWDESK_BETA_WORKER_URL", " https://beta.example/ ");
  // Two slashes at the end check that all trailing ones are removed, not just one.
  env.Set("STEWDESK_WORKER_URL", "https://shared.example//");
  // The store is built anew because the default one takes its values from the variables passed to
  // it.
  s = DefaultStore(ReadEnvVars());
  EXPECT_EQ(EffectiveWorkerURL(s, "beta", ReadEnvVars()), "https://beta.example");
  EXPECT_EQ(fs::path(EffectiveSessionPath(s, "beta")), fs::path(cfg + "/session-beta.json"));
  EXPECT_EQ(EffectiveWorkerURL(s, "members", ReadEnvVars()), "https://shared.example");
  EXPECT_EQ(fs::path(EffectiveSessionPath(s, "members")), fs::path(cfg + "/session.json"));

  // File values beat the variables: profile over per-env, shared over STEWDESK_WORKER_URL.
  std::string path = cfg + "/profiles.json";
  std::filesystem::create_directories(cfg);
  // "Gamma" checks that the active name is normalized. "Prod" is not a known environment, so its
  // entry must be dropped and the store must still hold six profiles.
  WriteTestFile(path, R"({"active":"Gamma","worker_url":"https://file-shared.example",
    "profiles":{"beta":{"worker_url":"https://file-beta.example"},
                "gamma":{"session_path":"/tmp/g.json"},"Prod":{"worker_url":"https://x.example"}}})");
  // An empty path stands for the default place, which here is the profiles.json just written to
  // the configuration folder.
  auto loaded = LoadStore("", ReadEnvVars());
  ASSERT_FALSE(loaded.err) << loaded.err->message;
  s = loaded.store;
  EXPECT_EQ(s.Active, "gamma");
  EXPECT_EQ(s.Profiles.size(), 6u);
  EXPECT_EQ(EffectiveWorkerURL(s, "beta", ReadEnvVars()), "https://file-beta.example");
  EXPECT_EQ(EffectiveWorkerURL(s, "members", ReadEnvVars()), "https://file-shared.example");
  // alpha has neither a variable nor an address in the file, so it takes the file's shared
  // address.
  EXPECT_EQ(EffectiveWorkerURL(s, "alpha", ReadEnvVars()), "https://file-shared.example");
  EXPECT_EQ(EffectiveSessionPath(s, "gamma"), "/tmp/g.json");  // own session path with the shared address
  EXPECT_EQ(fs::path(EffectiveSessionPath(s, "alpha")), fs::path(cfg + "/session.json"));

  // A profile address of its own with a blank session path uses the per-env default.
  s.Profiles["alpha"].WorkerURL = "https://alpha.example";
  // A blank made of a space, not an empty text, checks that the path is trimmed before it is
  // judged missing.
  s.Profiles["alpha"].SessionPath = " ";
  EXPECT_EQ(fs::path(EffectiveSessionPath(s, "alpha")), fs::path(cfg + "/session-alpha.json"));
}

TEST(StoreFile, LoadErrorsKeepWhatIsValid) {
  testsupport::ScopedTestEnv env;
  testsupport::TempDir dir;
  std::string path = (dir / "profiles.json").string();

  // Missing file: defaults, no error.
  auto r = LoadStore(path, ReadEnvVars());
  // A missing file is the normal first start, so it must not be reported as an error.
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.store.Active, "members");

  // Invalid shared and gamma addresses: only the shared error, gamma's folders applied.
  WriteTestFile(path, R"({"active":"nope","worker_url":"http://evil.example",
    "profiles":{"gamma":{"worker_url":"https://g.example/path","setups_dir":"  /s  "}}})");
  r = LoadStore(path, ReadEnvVars());
  ASSERT_TRUE(r.err);
  // Both addresses are wrong, but one error is returned and the shared address comes first. With
  // the shared one left out, the next file makes gamma's error appear.
  EXPECT_EQ(r.err->message,
            "shared worker_url is invalid: worker_url must use https (or http for localhost/127.0.0.1)");
  EXPECT_NE(base::As<InvalidWorkerURL>(*r.err), nullptr);
  EXPECT_EQ(r.store.Active, "members");
  // The refused shared address is replaced by the default, not left empty, while gamma's refused
  // address becomes "", which means it uses the shared one.
  EXPECT_EQ(r.store.WorkerURL, DefaultWorkerURL(ReadEnvVars()));
  EXPECT_EQ(r.store.Profiles["gamma"].SetupsDir, "/s");
  EXPECT_EQ(r.store.Profiles["gamma"].WorkerURL, "");

  WriteTestFile(path, R"({"profiles":{"gamma":{"worker_url":"https://g.example/path"}}})");
  r = LoadStore(path, ReadEnvVars());
  ASSERT_TRUE(r.err);
  EXPECT_EQ(r.err->message, "profile gamma has invalid worker_url: worker_url must be an origin without a path");

  // Parse errors and wrong types give the defaults and an error without the kind.
  for (const char* bad : {"{not json", R"({"active": 5})", R"({"profiles": []})", "[]"}) {
    SCOPED_TRACE(bad);
    WriteTestFile(path, bad);
    r = LoadStore(path, ReadEnvVars());
    ASSERT_TRUE(r.err);
    // The kind is reserved for wrong addresses; a file that cannot be read as a profile store
    // gives an error without it, together with six default profiles.
    EXPECT_EQ(base::As<InvalidWorkerURL>(*r.err), nullptr);
    EXPECT_EQ(r.store.Profiles.size(), 6u);
  }
}

TEST(StoreFile, SaveWritesOnlyDifferences) {
  testsupport::ScopedTestEnv env;
  std::string path = env.ConfigDir() + "/sub/profiles.json";

  Store s = DefaultStore(ReadEnvVars());
  // An unknown active name is written as members, so saving does not put a name into the file that
  // loading would refuse.
  s.Active = "bogus";
  ASSERT_TRUE(SaveStore(path, &s, ReadEnvVars()));
  // Profiles equal to their defaults are left out, which lets later changes to the defaults or the
  // variables still reach them. The text ends without a line break.
  EXPECT_EQ(ReadTestFile(path), "{\n  \"active\": \"members\",\n  \"profiles\": {}\n}");
  EXPECT_EQ(testsupport::FileModeOr(path, 0600), 0600u);
  EXPECT_EQ(testsupport::FileModeOr(env.ConfigDir() + "/sub", 0700), 0700u);

  s = DefaultStore(ReadEnvVars());
  s.Profiles["beta"].SetupsDir = "/my/setups";
  s.WorkerURL = "https://shared.example";
  ASSERT_TRUE(SaveStore(path, &s, ReadEnvVars()));
  // beta is written because one folder differs, and its other fields are written empty, not with
  // their default values. Loading reads an empty field as "use the default", which the
  // TelemetryDir check below confirms.
  EXPECT_EQ(ReadTestFile(path),
            "{\n  \"active\": \"members\",\n  \"worker_url\": \"https://shared.example\",\n  \"profiles\": {\n"
            "    \"beta\": {\n      \"name\": \"beta\",\n      \"worker_url\": \"\",\n      \"setups_dir\": "
            "\"/my/setups\",\n      \"telemetry_dir\": \"\",\n      \"replay_dir\": \"\",\n      \"session_path\": \"\"\n"
            "    }\n  }\n}");
  auto back = LoadStore(path, ReadEnvVars());
  ASSERT_FALSE(back.err);
  EXPECT_EQ(back.store.Profiles["beta"].SetupsDir, "/my/setups");
  EXPECT_EQ(back.store.Profiles["beta"].TelemetryDir, DefaultProfile("beta", ReadEnvVars()).TelemetryDir);
  EXPECT_EQ(back.store.WorkerURL, "https://shared.example");

  // No temporary files are left behind.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(env.ConfigDir() + "/sub")) {
    (void)e;
    files++;
  }
  // Exactly one file may remain after two saves to the same path: profiles.json itself.
  EXPECT_EQ(files, 1);
  EXPECT_EQ(SaveStore(path, nullptr, ReadEnvVars()).error().message, "nil store");
}

TEST(StoreFile, SaveFailureLeavesOldFile) {
  testsupport::ScopedTestEnv env;
  testsupport::TempDir dir;
  // A regular file takes the place of the parent folder, so the save must fail before anything can
  // be written.
  std::string blocker = (dir / "file").string();
  WriteTestFile(blocker, "x");
  Store s = DefaultStore(ReadEnvVars());
  // The folder cannot be created under a regular file.
  EXPECT_FALSE(SaveStore(blocker + "/profiles.json", &s, ReadEnvVars()));
  EXPECT_EQ(ReadTestFile(blocker), "x");

  // A failing rename: the target stays and no temporary file is left.
  std::filesystem::create_directories(dir / "cfg" / "profiles.json" / "keep");
  // The target here is a folder that is not empty, and a file cannot be renamed onto that. The
  // failure therefore comes at the last step, after the temporary file exists, and so tests the
  // clean-up.
  auto st = SaveStore((dir / "cfg" / "profiles.json").string(), &s, ReadEnvVars());
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message.starts_with("rename ")) << st.error().message;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "cfg" / "profiles.json" / "keep"));
  size_t left = 0;
  // The comparison adds 1 for each entry not called profiles.json, so any leftover file makes the
  // count differ from 0.
  for (const auto& e : std::filesystem::directory_iterator(dir / "cfg")) left += e.path().filename() != "profiles.json";
  EXPECT_EQ(left, 0u);
}

}  // namespace
}  // namespace stewdesk::envprofile

namespace stewdesk::envprofile {
namespace {

// The one edit of a store: which address a change sets, which folders, and
// that a refused change leaves the store as it was.
TEST(ApplyProfileChange, Table) {
  // An empty EnvVars keeps the process environment out of the table, so each result depends on the
  // change alone.
  const EnvVars vars;
  struct Case {
    const char* name;
    ProfileChange change;
    const char* wantActive;
    const char* wantOwn;     // beta's own address
    const char* wantShared;  // the store's shared address
    const char* wantReplay;
    const char* error;  // nullptr: accepted
  };
  // A field left out of a change keeps its old value, as the first case shows with "/r0"; an
  // address given as "" is a real change that removes it. The refused cases also name another
  // active environment or folder, which would show up if an edit were applied in part.
  const Case cases[] = {
      {"own address, normalized", {.WorkerURL = " HTTPS://Svc.Example/ "}, "members", "https://svc.example", "", "/r0",
       nullptr},
      {"shared address", {.WorkerURL = "https://svc.example", .Target = AddressTarget::kShared}, "members", "",
       "https://svc.example", "/r0", nullptr},
      {"empty address removes it", {.WorkerURL = ""}, "members", "", "", "/r0", nullptr},
      {"folders trimmed, active chosen", {.Active = " Beta ", .ReplayDir = "  /r1 "}, "beta", "", "", "/r1", nullptr},
      {"an invalid address changes nothing", {.Active = "beta", .WorkerURL = "http://svc.example", .ReplayDir = "/x"},
       "members", "", "", "/r0", "worker_url must use https (or http for localhost/127.0.0.1)"},
      {"an unknown environment changes nothing", {.Active = "prod", .ReplayDir = "/x"}, "members", "", "", "/r0",
       "unknown environment \"prod\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Store store = DefaultStore(vars);
    // The default store comes with a shared address; clearing it makes any address found there
    // later the work of the change.
    store.WorkerURL = "";
    store.Profiles["beta"].ReplayDir = "/r0";
    auto st = ApplyProfileChange(store, "beta", c.change, vars);
    // Success and a null expected error both become "", so one comparison covers accepted and
    // refused changes. The checks that follow run in both cases.
    EXPECT_EQ(st ? std::string() : st.error().message, c.error ? c.error : "");
    EXPECT_EQ(store.Active, c.wantActive);
    EXPECT_EQ(store.Profiles["beta"].WorkerURL, c.wantOwn);
    EXPECT_EQ(store.WorkerURL, c.wantShared);
    EXPECT_EQ(store.Profiles["beta"].ReplayDir, c.wantReplay);
  }
}

}  // namespace
}  // namespace stewdesk::envprofile
