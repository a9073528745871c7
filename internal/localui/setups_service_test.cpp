/*
 * Runs the setup operations against an in-process fake service and a temporary folder, checking
 * statuses, reply bodies and the files left on disk. The fixture prepares a token, two setup files
 * and a session file; open then builds the checked service the cloud operations need. The long
 * round trip is order-dependent: later steps use the family, versions, share code and files made
 * by earlier ones. The simulator test stands apart and injects its client through the factory.
 */
#include "internal/localui/setups_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "tools/testsupport/fake_client.h"
#include "tools/kvservice/fake_service.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::localui {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testsupport::WriteTestFile;

class SetupOpsTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(svc.Start());
    kvservice::Grant g;
    g.token = "tok-setups";
    {
      // The fake service is already running at this point, so its token table is changed under its
      // mutex. The same token is put into access below; without the match the service would not
      // recognise the caller.
      std::lock_guard lock(svc.Mutex());
      svc.Auth().tokens["tok-setups"] = g;
    }
    // The lengths and letters serve as fingerprints: 40 times 'a' is version 1 of the mx5 file,
    // which is later overwritten with 50 times 'b' for version 2.
    WriteTestFile(setupsDir() / "mx5" / "race.sto", std::string(40, 'a'));
    WriteTestFile(setupsDir() / "gt3" / "quali.sto", std::string(40, 'q'));
    WriteTestFile(tmp / "session.json", "{}");
    access.EnvName = "members";
    access.Address = svc.URL();
    access.Token = "tok-setups";
    access.SetupsDir = setupsDir().string();
    access.SessionPath = (tmp / "session.json").string();
  }
  fs::path setupsDir() const { return tmp / "setups"; }
  // The returned service holds its own copy of access, so changing the fixture's copy afterwards
  // has no effect on it.
  SetupService open() {
    auto s = openSetupService(access, base::CancelToken());
    EXPECT_TRUE(s.has_value());
    return *s;
  }
  static nlohmann::json body(const Reply& r) { return nlohmann::json::parse(r.Body.Dump(false)); }

  kvservice::FakeService svc;
  testsupport::TempDir tmp;
  SetupAccess access;
};

TEST_F(SetupOpsTest, RoundTripThroughTheVault) {
  SetupService s = open();
  // The temperature of 0 is deliberate: it has to come back as 0.0 and not be dropped as if it
  // were absent.
  Reply created = uploadSetup(s, R"({"rel_path":"mx5/race.sto","name":"Race","track_name":"Spa","track_temp_c":0})");
  ASSERT_EQ(created.Status, 201) << created.Body.Dump(false);
  const std::string fam = body(created)["family"]["id"];
  EXPECT_EQ(body(created)["version"]["track_temp_c"], 0.0);

  WriteTestFile(setupsDir() / "mx5" / "race.sto", std::string(50, 'b'));
  // The family ID is padded with blanks to show that it is trimmed before use; the reply then
  // reports version 2 of the same family.
  Reply added = uploadSetup(s, R"({"rel_path":"mx5/race.sto","family_id":" )" + fam + R"( ","notes":"v2"})");
  ASSERT_EQ(added.Status, 201) << added.Body.Dump(false);
  EXPECT_EQ(body(added)["latest_version"], 2);

  // A file of another car never reaches the family.
  size_t before = svc.Requests().size();
  Reply wrongCar = uploadSetup(s, R"({"rel_path":"gt3/quali.sto","family_id":")" + fam + R"("})");
  EXPECT_EQ(wrongCar.Status, 400);
  EXPECT_EQ(body(wrongCar)["error"], "setup file car_dir 'gt3' does not match target family car_dir 'mx5'");
  // The count rises by one because the car is compared right after the family is fetched, so no
  // upload follows.
  EXPECT_EQ(svc.Requests().size(), before + 1);  // only the family lookup

  Reply diff = diffCloudSetup(s, fam, "1", "2");
  EXPECT_EQ(diff.Status, 200) << diff.Body.Dump(false);
  // The pairs cover a value below 1, a missing one, text without digits, a fraction with a valid
  // start and a negative number.
  for (auto [from, to] : std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>{
           {"0", "2"}, {std::nullopt, "2"}, {"1", "x"}, {"1", "2.5"}, {"-1", "2"}}) {
    Reply bad = diffCloudSetup(s, fam, from, to);
    EXPECT_EQ(bad.Status, 400);
    EXPECT_EQ(body(bad)["error"], "from and to must be positive integers");
  }

  // An empty body asks for a share with the default settings, while the broken JSON below is
  // refused and creates nothing, which is why one share is listed later.
  Reply share = createCloudSetupShare(s, fam, "");
  ASSERT_EQ(share.Status, 201) << share.Body.Dump(false);
  const std::string code = body(share)["code"];
  EXPECT_FALSE(code.empty());
  EXPECT_EQ(createCloudSetupShare(s, fam, "{bad").Status, 400);

  Reply detail = getCloudSetup(s, fam);
  ASSERT_EQ(detail.Status, 200);
  EXPECT_EQ(body(detail)["versions"].size(), 2u);
  EXPECT_EQ(body(detail)["shares"].size(), 1u);

  Reply resolved = resolveSharedSetup(s, R"({"code":")" + code + R"("})");
  ASSERT_EQ(resolved.Status, 200) << resolved.Body.Dump(false);
  EXPECT_EQ(body(resolved)["family"]["id"], fam);

  Reply shared = installSharedSetup(s, R"({"code":")" + code + R"("})");
  ASSERT_EQ(shared.Status, 200) << shared.Body.Dump(false);
  EXPECT_EQ(body(shared)["rel_path"], "mx5/Shared/race.sto");
  // The share was made after the second upload and names no version; what arrives is the 50-byte
  // content of version 2.
  EXPECT_EQ(testsupport::ReadTestFile(setupsDir() / "mx5" / "Shared" / "race.sto"), std::string(50, 'b'));

  // Installs version 1 over the 50-byte file now on disk. The 40 original bytes return, and the
  // reply has to name a backup because different content was replaced.
  Reply cloud = installCloudSetup(s, fam, R"({"version_num":1})");
  ASSERT_EQ(cloud.Status, 200) << cloud.Body.Dump(false);
  EXPECT_EQ(body(cloud)["rel_path"], "mx5/race.sto");
  EXPECT_EQ(testsupport::ReadTestFile(setupsDir() / "mx5" / "race.sto"), std::string(40, 'a'));
  EXPECT_FALSE(body(cloud)["backup_path"].get<std::string>().empty());

  // A subfolder that climbs out is refused by the setup library.
  Reply escape = installCloudSetup(s, fam, R"({"version_num":1,"subdir":"../../x"})");
  EXPECT_EQ(escape.Status, 400);
  // Counted from setups/mx5, "../../x" would land exactly on this path, so its absence shows that
  // nothing was written outside.
  EXPECT_FALSE(fs::exists(tmp / "x"));

  auto local = body(listLocalSetups("members", setupsDir().string()));
  EXPECT_EQ(local["korvane_env"], "members");
  // Race, quali and the shared copy make three. The lower bound leaves room for further files that
  // the scan may list, such as a backup.
  EXPECT_GE(local["setups"].size(), 3u);
  EXPECT_EQ(body(listLocalSetups("members", (tmp / "none").string()))["setups"], nlohmann::json::array());

  Reply families = listCloudSetups(s, "mx5");
  // One family is expected although two uploads succeeded, since the second became a version of
  // the first.
  EXPECT_EQ(body(families)["setups"].size(), 1u);
  Reply revoked = revokeCloudSetupShare(s, fam, std::string(body(share)["id"]));
  EXPECT_EQ(revoked.Body.Dump(false), R"({"ok":true})");
}

TEST_F(SetupOpsTest, BodyChecksAndSignInRefusals) {
  // The refusals below come from checks made before the service is asked, so the made-up family ID
  // "fam" does not matter.
  SetupService s = open();
  struct Case {
    Reply r;
    int status;
    const char* error;
  };
  // The replies are produced while the vector is built; the loop compares them afterwards. The
  // first two cases show that an object without a version and a body that is not JSON give the
  // same message.
  for (const Case& c : std::vector<Case>{
           {installCloudSetup(s, "fam", "{}"), 400, "version_num >= 1 is required"},
           {installCloudSetup(s, "fam", "nope"), 400, "version_num >= 1 is required"},
           {installSharedSetup(s, R"({"code":"  "})"), 400, "share code is required"},
           {resolveSharedSetup(s, ""), 400, "share code is required"},
           {uploadSetup(s, R"({"rel_path":"../secret.sto"})"), 400, ""},
           {uploadSetup(s, R"({"lap_time_ms":1.5})"), 400, "invalid JSON"},
       }) {
    EXPECT_EQ(c.r.Status, c.status);
    EXPECT_THAT(std::string(body(c.r)["error"]), HasSubstr(c.error));
  }

  // Every case starts from a fresh copy of the working access with one field changed, so a refusal
  // can be traced to that field.
  SetupAccess none = access;
  none.Address = "";
  EXPECT_EQ(body(openSetupService(none, {}).error())["error"], "worker_url is not configured for environment 'members'");
  none = access;
  none.Token = "";
  auto unsigned_ = openSetupService(none, {});
  EXPECT_EQ(unsigned_.error().Status, 401);
  EXPECT_EQ(body(unsigned_.error())["error"], "Verification required for environment 'members'");
  none = access;
  // Address and token are good here, so the request gets as far as the environment check, where
  // the fake service does not answer for "alpha".
  none.EnvName = "alpha";
  EXPECT_EQ(openSetupService(none, {}).error().Status, 409);
}

TEST_F(SetupOpsTest, RefusedTokenDeletesTheSession) {
  SetupService s = open();
  // The refusal is scripted after open, so the opening checks pass and the 401 hits the listing,
  // like a session revoked while in use.
  svc.Script({"GET", "/api/setups", 401, R"({"error":"revoked"})"});
  Reply r = listCloudSetups(s, "");
  EXPECT_EQ(r.Status, 401);
  EXPECT_EQ(body(r)["error"], "Verification session expired or revoked \u2014 enter a new verification code");
  // SetUp created this file, so its absence shows that the 401 removed it.
  EXPECT_FALSE(fs::exists(tmp / "session.json"));
}

TEST(SimSetupYAML, AnswersTheSnapshotAndShutsDown) {
  // The fake stands in for a running simulator. The exact text comparison also fixes the order of
  // the fields and the escaping of the line break in the setup text.
  Reply r = simSetupYAML([] {
    auto c = std::make_unique<testsupport::FakeClient>();
    c->payload.TrackDisplayName = "Spa";
    c->payload.CarSetupYAML = "Tires: {}\n";
    return c;
  });
  EXPECT_EQ(r.Body.Dump(false), R"({"track_display_name":"Spa","track_config_name":"","car_setup_yaml":"Tires: {}\n"})");
  Reply closed = simSetupYAML([] {
    struct Closed : testsupport::FakeClient {
      // A client that cannot start gives 503, which keeps a simulator that is not running apart
      // from a failed snapshot read (502).
      base::Status Startup() override { return base::Fail("not connected to Korvane (no memory)"); }
    };
    return std::make_unique<Closed>();
  });
  EXPECT_EQ(closed.Status, 503);
}

}  // namespace
}  // namespace stewdesk::localui
