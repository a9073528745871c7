// The setups operations against the service stand-in over real HTTP.
#include <gtest/gtest.h>

#include "internal/base/sha256.h"
#include "internal/serviceclient/session.h"
#include "internal/uploader/setups_client.h"
#include "tools/kvservice/fake_service.h"

namespace stewdesk::uploader {
namespace {

const serviceclient::Context kCtx = serviceclient::Context::Background();

// Each test gets a fresh fixture, hence its own service and client, so families and shares from
// one test cannot show up in another.
class SetupsServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion in SetUp keeps the test body from running, so the tests can rely on a
    // started service and a redeemed grant.
    ASSERT_TRUE(svc.Start());
    kvservice::Grant g;
    g.code = "C1";
    g.token = "tok-setups";
    svc.AddGrant(g);
    // The code is redeemed by a client without a token; the working client is then built with the
    // token the grant carries.
    auto r = serviceclient::NewClientWithToken(svc.URL(), "").RedeemCode("C1");
    ASSERT_TRUE(r) << r.error().message;
    client = serviceclient::NewClientWithToken(svc.URL(), "tok-setups");
    client.KorvaneEnv = "members";
  }
  kvservice::FakeService svc;
  serviceclient::Client client;
};

// Walks one family through its whole life. The steps build on each other: version 2 must exist
// before the diff, and the share must be created before it is resolved, downloaded and revoked.
TEST_F(SetupsServiceTest, FamilyVersionsSharesAndDownloads) {
  CreateSetupRequest create;
  create.CarDir = "mx5";
  create.Name = "Race";
  create.TrackName = "Spa";
  create.Filename = "race.sto";
  create.CarSetupYAML = "Tires:\n  LeftFront:\n    ColdPressure: 150 kPa\nChassis:\n  Wing: 3\n";
  // Zero is chosen deliberately: it shows that a set optional of 0.0 is sent and comes back, and
  // is not mistaken for an absent value.
  create.TrackTempC = 0.0;
  create.RawBytes = std::string(40, 'a');
  auto created = CreateSetup(client, kCtx, create);
  ASSERT_TRUE(created) << created.error().message;
  const std::string fam = created->Family.ID;
  EXPECT_EQ(created->Family.KorvaneEnv, "members");
  EXPECT_EQ(created->Version.VersionNum, 1);
  EXPECT_EQ(created->Version.SHA256, base::Sha256Hex(create.RawBytes));
  ASSERT_TRUE(created->Version.TrackTempC);
  EXPECT_EQ(*created->Version.TrackTempC, 0.0);

  AddSetupVersionRequest add;
  add.CarDir = "mx5";
  add.Filename = "race.sto";
  add.CarSetupYAML = "Tires:\n  LeftFront:\n    ColdPressure: 155 kPa\nAero:\n  Flap: 2\n";
  add.RawBytes = std::string(50, 'b');
  auto added = UploadSetupVersion(client, kCtx, fam, add);
  ASSERT_TRUE(added) << added.error().message;
  EXPECT_EQ(added->LatestVersion, 2);

  // The padded " mx5 " still has to match the stored "mx5". Two versions of one family count as a
  // single list entry.
  auto list = ListSetups(client, kCtx, " mx5 ");
  ASSERT_TRUE(list) << list.error().message;
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].LatestVersion, 2);
  auto none = ListSetups(client, kCtx, "other car");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(svc.Requests().back().query, "car_dir=other+car");

  auto detail = GetSetup(client, kCtx, fam);
  ASSERT_TRUE(detail) << detail.error().message;
  EXPECT_EQ(detail->Versions.size(), 2u);

  // Covers the three kinds of change: Aero.Flap exists only in version 2, Chassis.Wing only in
  // version 1, and ColdPressure differs. The entries are expected in path order, with the number 3
  // as the string "3".
  auto diff = DiffSetupVersions(client, kCtx, fam, 1, 2);
  ASSERT_TRUE(diff) << diff.error().message;
  EXPECT_EQ(base::MarshalCompactLine(SetupDiffResponseJson(*diff)),
            R"({"family_id":")" + fam +
                R"(","from_version":1,"to_version":2,"from_has_yaml":true,"to_has_yaml":true,"changes":[)"
                R"({"path":"Aero.Flap","from":null,"to":"2"},{"path":"Chassis.Wing","from":"3","to":null},)"
                R"({"path":"Tires.LeftFront.ColdPressure","from":"150 kPa","to":"155 kPa"}]})"
                "\n");

  auto own = DownloadSetupVersion(client, kCtx, fam, 1);
  ASSERT_TRUE(own) << own.error().message;
  EXPECT_EQ(own->Bytes, create.RawBytes);
  EXPECT_EQ(own->Filename, "race.sto");
  EXPECT_EQ(own->CarDir, "mx5");
  EXPECT_EQ(own->KorvaneEnv, "members");

  // Pins the share to version 1 although 2 is the latest, so the resolve below shows that the pin
  // is honoured.
  auto share = CreateSetupShare(client, kCtx, fam, CreateSetupShareRequest{1, 7});
  ASSERT_TRUE(share) << share.error().message;
  EXPECT_EQ(share->Code.size(), 13u);
  auto shares = ListSetupShares(client, kCtx, fam);
  ASSERT_TRUE(shares) << shares.error().message;
  ASSERT_EQ(shares->size(), 1u);
  EXPECT_EQ((*shares)[0].Code, "");  // only returned on creation

  auto resolved = ResolveSharedSetup(client, kCtx, " " + share->Code + " ");
  ASSERT_TRUE(resolved) << resolved.error().message;
  EXPECT_EQ(resolved->Version.VersionNum, 1);
  // Without a version the share's own pinned version is delivered; the explicit 2 further down
  // takes precedence over the pin.
  auto shared = DownloadSharedSetup(client, kCtx, share->Code, std::nullopt);
  ASSERT_TRUE(shared) << shared.error().message;
  EXPECT_EQ(shared->Bytes, create.RawBytes);
  auto sharedV2 = DownloadSharedSetup(client, kCtx, share->Code, 2);
  ASSERT_TRUE(sharedV2) << sharedV2.error().message;
  EXPECT_EQ(sharedV2->Bytes, add.RawBytes);

  // After revocation the code must answer with the same message as an unknown or expired one.
  ASSERT_TRUE(RevokeSetupShare(client, kCtx, fam, share->ID));
  auto revoked = DownloadSharedSetup(client, kCtx, share->Code, std::nullopt);
  ASSERT_FALSE(revoked);
  EXPECT_EQ(revoked.error().message, "HTTP 404 (share_not_found): share code not found or expired");
}

TEST_F(SetupsServiceTest, LargeErrorBodyIsReadOnlyInPart) {
  kvservice::ScriptedAnswer a;
  a.path = "/api/setups/shared/download";
  a.status = 502;
  a.contentType = "text/plain";
  // The body is exactly the limit in 'e' followed by 6 MiB of 'f', so a single 'f' in the error
  // message would show that reading went past the limit.
  a.body = std::string(serviceclient::kMaxErrorBodyBytes, 'e') + std::string(6 << 20, 'f');
  svc.Script(a);
  auto d = DownloadSharedSetup(client, kCtx, "S-1", std::nullopt);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message, "HTTP 502: " + std::string(serviceclient::kMaxErrorBodyBytes, 'e'));
}

}  // namespace
}  // namespace stewdesk::uploader
