// setups end to end: the real binary, offline for "local" and against the
// service stand-in for the cloud sub-commands.
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/testsupport/cli_test_env.h"
#include "internal/base/sha256.h"
#include "internal/serviceclient/session.h"
#include "internal/setups/vault_client.h"
#include "tools/kvservice/fake_service.h"

namespace stewdesk::cmd {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadTestFile;
using testsupport::WriteTestFile;

const std::string kSetupA = "setup A: wing 3, pressure 150 kPa";
// Differs from the first text in content and length, so digest, size and read-back show which
// version was installed.
const std::string kSetupB = "setup B: wing 4, pressure 155 kPa, more camber";

class SetupsCmdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(svc.Start());
    kvservice::Grant g;
    g.code = "CODE-1";
    g.token = "tok-setups";
    svc.AddGrant(g);
  }
  // Goes through the real login command, so the session file is the one that the later commands
  // read.
  void login() {
    auto r = cli.Run({"login", "--worker-url", svc.URL(), "--code", "CODE-1"});
    ASSERT_EQ(r.status, 0) << r.err;
    svc.ClearRequests();
  }
  // The stand-in is the environment's service for every run.
  testsupport::ProcessResult run(const std::vector<std::string>& args) const {
    return cli.Run(args, {{"STEWDESK_WORKER_URL", svc.URL()}});
  }
  fs::path setupsDir() const { return fs::path(cli.Home()) / "Documents" / "Korvane" / "setups"; }
  // Gives entries such as "GET /api/version" in the order of arrival, so a test can compare the
  // whole traffic at once.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : svc.Requests()) out.push_back(r.method + " " + r.path);
    return out;
  }
  // A successful run must leave standard error empty and print one JSON document.
  nlohmann::json runJSON(const std::vector<std::string>& args) {
    auto r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // With exceptions off, bad text gives a discarded value, and the check below can then show the
    // raw output.
    auto j = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.out;
    return j;
  }
  kvservice::FakeService svc;
  CliEnv cli;
};

TEST_F(SetupsCmdTest, RefusedBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errPrefix;
  };
  // Nobody has signed in here. Missing or wrong values end with status 1, an undefined flag with
  // status 2. The beta case names a worker URL, yet it is refused for lack of a session.
  const std::vector<Case> cases = {
      {{"setups"}, 1, "ERROR: usage: stewdesk setups <local|list|upload|diff|share|install> [flags]\n"},
      {{"setups", "LOCAL"}, 1, "ERROR: unknown setups subcommand \"LOCAL\"\n"},
      {{"setups", "upload", "--family", "f"}, 1, "ERROR: --file <car_dir/file.sto> is required\n"},
      {{"setups", "diff", "--family", "f", "--from", "0", "--to", "2"},
       1,
       "ERROR: --family, --from, and --to are required\n"},
      {{"setups", "diff", "--from", "1", "--to", "2"}, 1, "ERROR: --family, --from, and --to are required\n"},
      {{"setups", "share", "--version", "2"}, 1, "ERROR: --family is required\n"},
      {{"setups", "list"},
       1,
       "ERROR: not signed in to members; run `stewdesk login --env members --worker-url ... --code ...` first\n"},
      {{"setups", "install", "--env", "beta", "--worker-url", "http://127.0.0.1:1"},
       1,
       "ERROR: not signed in to beta; run `stewdesk login --env beta --worker-url ... --code ...` first\n"},
      {{"setups", "local", "--env", "prod"}, 1, "ERROR: invalid --env \"prod\""},
      {{"setups", "share", "--bogus"}, 2, "flag provided but not defined: -bogus\nUsage of setups share:\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto r = cli.Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    // Compares a prefix because some messages go on, for example with the list of flags after the
    // usage line.
    EXPECT_TRUE(r.err.starts_with(c.errPrefix)) << r.err;
  }
  EXPECT_TRUE(svc.Requests().empty());
}

TEST_F(SetupsCmdTest, LocalWorksOffline) {
  std::string dir = setupsDir().string();
  // The setups folder does not exist yet, and the result is an empty list instead of an error.
  auto r = cli.Run({"setups", "local"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The full text is compared to fix the key order and the indentation, which parsed JSON would
  // hide.
  EXPECT_EQ(r.out, "{\n  \"korvane_env\": \"members\",\n  \"setups\": [],\n  \"setups_dir\": " + JsonText(dir) + "\n}\n");

  WriteTestFile(setupsDir() / "mx5" / "Shared" / "race.sto", kSetupA);
  // Has the same content as the setup but another extension, so a list of one entry shows that
  // files are chosen by extension.
  WriteTestFile(setupsDir() / "mx5" / "notes.txt", kSetupA);
  auto j = runJSON({"setups", "local", "--env", "members"});
  ASSERT_EQ(j["setups"].size(), 1u);
  EXPECT_EQ(j["setups"][0]["rel_path"], "mx5/Shared/race.sto");
  EXPECT_EQ(j["setups"][0]["subdir"], "Shared");
  EXPECT_EQ(j["setups"][0]["sha256"], base::Sha256Hex(kSetupA));
  EXPECT_TRUE(svc.Requests().empty());
}

TEST_F(SetupsCmdTest, UploadDiffShareAndInstall) {
  login();
  WriteTestFile(setupsDir() / "mx5" / "race.sto", kSetupA);
  WriteTestFile(setupsDir() / "mx5" / "Quali" / "q.sto", kSetupB);

  // The C++ literal holds one backslash. The command accepts it as a separator: car_dir comes out
  // as "mx5" and the file name as "race.sto".
  auto created = runJSON({"setups", "upload", "--file", "mx5\\race.sto", "--name", "Race", "--track", "Spa", "--season",
                          "S1", "--notes", "first"});
  std::string fam = created["family"]["id"];
  EXPECT_EQ(created["family"]["car_dir"], "mx5");
  EXPECT_EQ(created["version"]["version_num"], 1);
  EXPECT_EQ(created["version"]["sha256"], base::Sha256Hex(kSetupA));
  auto post = svc.RequestsTo("/api/setups").back();
  EXPECT_EQ(post.Header("X-KV-Env"), "members");
  EXPECT_EQ(post.Header("Authorization"), "Bearer tok-setups");
  auto body = nlohmann::json::parse(post.body);
  // The JSON library sorts keys when it dumps, so the expected text is alphabetical whatever order
  // was sent. The data is copied from the body itself; this check covers the set of fields, and
  // the digest above covers the content.
  EXPECT_EQ(body.dump(),
            R"({"car_dir":"mx5","data_base64":")" + body["data_base64"].get<std::string>() +
                R"(","filename":"race.sto","name":"Race","notes":"first","season_tag":"S1","track_name":"Spa"})");

  // Becomes version 2. The folder "Quali" is not part of the stored file name.
  auto added = runJSON({"setups", "upload", "--file", "mx5/Quali/q.sto", "--family", fam});
  EXPECT_EQ(added["latest_version"], 2);
  EXPECT_EQ(added["version"]["filename"], "q.sto");

  auto list = runJSON({"setups", "list", "--car", "mx5"});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["latest_version"], 2);

  auto diff = runJSON({"setups", "diff", "--family", fam, "--from", "1", "--to", "2"});
  // No changes must be printed as an empty array, not as null.
  EXPECT_EQ(diff["changes"], nlohmann::json::array());

  svc.ClearRequests();
  auto share = runJSON({"setups", "share", "--family", fam});
  std::string code = share["code"];
  // The share is not tied to a version, so the install by code further down gets version 2, the
  // latest.
  EXPECT_TRUE(share["version_num"].is_null());
  // Raw text is compared here, so a version_num sent by mistake would show. The 7 is the default
  // of --days.
  EXPECT_EQ(svc.RequestsTo("/api/setups/" + fam + "/shares").back().body, R"({"expires_in_days":7})");
  // A version below 1 shares the latest one; 0 days leaves the lifetime to
  // the service.
  struct ShareCase {
    std::vector<std::string> flags;
    std::string body;
  };
  // The long negative number is the smallest 64-bit integer: it has to parse without overflow and
  // still mean "latest".
  const ShareCase shareCases[] = {
      {{"--version", "0"}, R"({"expires_in_days":7})"},
      {{"--version", "-1"}, R"({"expires_in_days":7})"},
      {{"--version=-9223372036854775808", "--days", "30"}, R"({"expires_in_days":30})"},
      {{"--days", "0"}, "{}"},
      {{"--version", "1", "--days", "90"}, R"({"version_num":1,"expires_in_days":90})"},
  };
  for (const auto& c : shareCases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    std::vector<std::string> args = {"setups", "share", "--family", fam};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    runJSON(args);
    // Each run adds one request to the same path, so the last one belongs to this case.
    EXPECT_EQ(svc.RequestsTo("/api/setups/" + fam + "/shares").back().body, c.body);
  }

  // Covers no source at all, a family without a version and a version without a family.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"setups", "install"},
                                               {"setups", "install", "--family", fam},
                                               {"setups", "install", "--version", "1"}}) {
    auto bad = run(args);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "ERROR: either --code or (--family and --version) is required\n");
  }

  // A code wins over a family; the default subfolder is "Shared".
  svc.ClearRequests();
  // Version 1 of the family is race.sto with the first text. Getting q.sto with the second text
  // shows that the code decided.
  auto r = run({"setups", "install", "--code", code, "--family", fam, "--version", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The command prints the path with links resolved, so the expected path is resolved too. That
  // needs an existing folder, which is why it is done after the install.
  fs::path installed = fs::canonical(setupsDir()) / "mx5" / "Shared" / "q.sto";
  EXPECT_EQ(r.out, "{\n  \"installed_path\": " + JsonText(installed.string()) +
                       ",\n  \"rel_path\": \"mx5/Shared/q.sto\",\n  \"sha256\": \"" + base::Sha256Hex(kSetupB) +
                       "\",\n  \"size_bytes\": " + std::to_string(kSetupB.size()) + "\n}\n");
  EXPECT_EQ(ReadTestFile(installed), kSetupB);
  // The sign-in checks the service's version first; then one download follows, and nothing is
  // asked about the family.
  EXPECT_EQ(paths(), (std::vector<std::string>{"GET /api/version", "POST /api/setups/shared/download"}));

  // An owned version over the same name keeps the old file as a backup.
  auto again = runJSON({"setups", "install", "--family", fam, "--version", "2"});
  // Version 2 has the same bytes as the file in place, yet a backup is still made, so both files
  // hold the second text.
  ASSERT_TRUE(again.contains("backup_path"));
  EXPECT_EQ(ReadTestFile(again["backup_path"].get<std::string>()), kSetupB);
  EXPECT_EQ(ReadTestFile(installed), kSetupB);

  // An empty --subdir installs right into the car folder, and version 1 brings back the name
  // race.sto.
  auto top = runJSON({"setups", "install", "--family", fam, "--version", "1", "--subdir", ""});
  EXPECT_EQ(top["rel_path"], "mx5/race.sto");
}

TEST_F(SetupsCmdTest, DownloadsThatMustNotBeInstalled) {
  login();
  // A family of another environment, shared with this user.
  auto client = serviceclient::NewClientWithToken(svc.URL(), "tok-setups");
  // The family is made through the client library, which lets the test set the environment alpha
  // directly; the command below runs as members.
  client.KorvaneEnv = "alpha";
  setups::CreateSetupRequest req;
  req.CarDir = "mx5";
  req.Filename = "race.sto";
  req.RawBytes = kSetupA;
  auto created = setups::CreateSetup(client, base::CancelToken(), req);
  ASSERT_TRUE(created) << created.error().message;
  // The empty request leaves version and lifetime unset.
  auto share = setups::CreateSetupShare(client, base::CancelToken(), created->Family.ID, {});
  ASSERT_TRUE(share) << share.error().message;

  struct Case {
    std::string name;
    std::optional<kvservice::ScriptedAnswer> script;
    std::string err;
  };
  // Builds a download that is right in file name, car and environment, so that the digest header
  // passed in, or its absence, decides the outcome.
  auto scripted = [&](std::vector<std::pair<std::string, std::string>> headers) {
    kvservice::ScriptedAnswer a;
    a.path = "/api/setups/shared/download";
    a.body = kSetupA;
    a.contentType = "application/octet-stream";
    a.headers = std::move(headers);
    a.headers.push_back({"X-KV-Setup-Filename", "race.sto"});
    a.headers.push_back({"X-KV-Setup-CarDir", "mx5"});
    a.headers.push_back({"X-KV-Setup-Env", "members"});
    return a;
  };
  const std::vector<Case> cases = {
      {"other environment", std::nullopt,
       "ERROR: downloaded setup env \"alpha\" mismatches active profile \"members\"\n"},
      {"no digest", scripted({}), "ERROR: server omitted X-KV-Setup-SHA256 verification header\n"},
      {"wrong digest", scripted({{"X-KV-Setup-SHA256", base::Sha256Hex("x")}}),
       "ERROR: setup SHA-256 verification failed: got " + base::Sha256Hex(kSetupA) + " want " + base::Sha256Hex("x") +
           "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripts of the case before would otherwise still answer this one.
    svc.ClearScripts();
    if (c.script) svc.Script(*c.script);
    auto r = run({"setups", "install", "--code", share->Code});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // Checked after the loop: none of the refused downloads even created the setups folder.
  EXPECT_FALSE(fs::exists(setupsDir()));
}

TEST_F(SetupsCmdTest, UploadOfALinkLeavingTheFolderSendsNothing) {
  login();
  // Lies in the home folder, outside the setups folder, and is a regular file that could be read.
  fs::path outside = fs::path(cli.Home()) / "secret.sto";
  WriteTestFile(outside, kSetupA);
  fs::create_directories(setupsDir() / "mx5");
  // Here the file itself is a link; the next link is a folder on the way to a regular file. The
  // two are refused with different messages.
  fs::create_symlink(outside, setupsDir() / "mx5" / "race.sto");
  fs::create_symlink(fs::path(cli.Home()), setupsDir() / "escape");
  // The third path climbs out by "..": it is refused for its text, and no link is involved.
  const std::pair<std::string, std::string> cases[] = {
      {"mx5/race.sto", "ERROR: setup file must be a regular non-symlink file\n"},
      {"escape/secret.sto", "ERROR: setup file escapes setups directory\n"},
      {"mx5/../../secret.sto", "ERROR: invalid relative setup path\n"},
  };
  for (const auto& [file, err] : cases) {
    SCOPED_TRACE(file);
    svc.ClearRequests();
    auto r = run({"setups", "upload", "--file", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, err);
    // The single request is the version check of the sign-in, so no part of the file was sent.
    EXPECT_EQ(paths(), std::vector<std::string>{"GET /api/version"});
  }
}

}  // namespace
}  // namespace stewdesk::cmd
