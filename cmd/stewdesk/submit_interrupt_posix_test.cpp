// Ctrl-C during `stewdesk submit`: the real binary, the service stand-in
// holding the upload, and SIGINT as the terminal sends it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "tools/testsupport/cli_test_env.h"
#include "tools/kvservice/fake_service.h"
#include "tools/kvservice/protest_routes.h"
#include "tools/kvservice/upload_hold.h"
#include "tools/testsupport/child.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::cmd {
namespace {

using namespace std::chrono_literals;

// The interrupt stops the upload in flight: the command ends at once with
// the cancellation, the protest is not submitted, and the draft's id stays
// saved for the next run to resume.
TEST(SubmitInterrupt, CtrlCStopsTheUploadInFlight) {
  kvservice::FakeService svc;
  ASSERT_TRUE(svc.Start());
  {
    std::lock_guard lock(svc.Mutex());
    svc.Auth().tokens["tok-cli"] = kvservice::Grant{};
  }
  kvservice::UploadHold hold(svc);

  testsupport::TempDir dir{"stewdesk-pkg"};
  const std::filesystem::path pkg = dir.path() / "pkg_00000000abcd";
  testsupport::WriteTestFile(pkg / "protest.json",
                             R"({"id":"pkg_00000000abcd","status":"draft","violation_type":"blocking","window":{}})");
  testsupport::WriteTestFile(pkg / "clips" / "clip_01_focal_chase.mp4", std::string(1000, 'c'));
  CliEnv cli;
  testsupport::Child child(
      {STEWDESK_BINARY, "submit", "--package", pkg.string(), "--worker-url", svc.URL(), "--token", "tok-cli"},
      cli.Options());
  ASSERT_TRUE(child.Running());
  ASSERT_TRUE(hold.WaitHeld(20s)) << "no upload reached the service: " << child.Err();
  child.Signal(SIGINT);
  auto status = child.Wait(10s);
  hold.Release();
  ASSERT_TRUE(status) << "the command did not end";
  EXPECT_EQ(*status, 1);
  EXPECT_THAT(child.Err(), testing::HasSubstr("context canceled"));
  auto saved = nlohmann::json::parse(testsupport::ReadTestFile(pkg / "protest.json"));
  EXPECT_EQ(saved["status"], "draft");
  EXPECT_EQ(saved["remote_protest_id"], "prot_1");
  std::lock_guard lock(svc.Mutex());
  EXPECT_FALSE(svc.Ext<kvservice::ProtestState>().protests.at("prot_1").submitted);
}

}  // namespace
}  // namespace stewdesk::cmd
