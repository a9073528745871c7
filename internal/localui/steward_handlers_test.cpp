// The steward-check endpoints, answered in-process.
#include <filesystem>

#include <gtest/gtest.h>

#include "internal/base/json.h"
#include "tools/testsupport/test_server.h"
#include "internal/protest/shot_list.h"
#include "tools/testsupport/fake_clock.h"
#include "tools/testsupport/test_package.h"

namespace stewdesk::localui {
namespace {

namespace fs = std::filesystem;
using testing::BodyJSON;
using testing::PageRequest;
using testing::TestStudio;

Config stewardConfig(const testsupport::TempDir& dir) {
  Config cfg;
  cfg.OutDir = (dir / "packages").string();
  cfg.StewardDir = (dir / "config").string();
  return cfg;
}

TEST(StewardEndpoints, ProfileChoiceIsRememberedPerEnvironmentOutsideProfilesJson) {
  testsupport::TempDir dir;
  {
    TestStudio studio(stewardConfig(dir));
    auto unguarded = Response();
    studio.server->Handler(PageRequest("GET", "/api/steward/profiles", ""), unguarded);
    EXPECT_EQ(unguarded.status, 403);

    auto list = BodyJSON(studio.Do("GET", "/api/steward/profiles"));
    EXPECT_EQ(list["selected"], "standard");
    EXPECT_EQ(list["environment"], "members");
    EXPECT_EQ(list["profiles"].size(), 2u);
    EXPECT_EQ(list["profiles"][1]["name"], "quick");

    auto bad = studio.Do("POST", "/api/steward/profile", R"({"name": "league"})");
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(BodyJSON(bad)["error"], "unknown evidence profile \"league\" (known: standard, quick)");
    auto chosen = studio.Do("POST", "/api/steward/profile", R"({"name": "quick"})");
    EXPECT_EQ(chosen.status, 200) << chosen.body;
    EXPECT_EQ(BodyJSON(chosen)["selected"], "quick");
    EXPECT_FALSE(fs::exists(studio.dir / "profiles.json"));
  }
  EXPECT_EQ(testsupport::ReadTestFile(dir / "config" / "evidence_profile_choice.json"),
            "{\n  \"environments\": {\n    \"members\": \"quick\"\n  }\n}");
  TestStudio again(stewardConfig(dir));
  EXPECT_EQ(BodyJSON(again.Do("GET", "/api/steward/profiles"))["selected"], "quick");
}

TEST(StewardEndpoints, PlanChecklistCarriesTheOneClickFixes) {
  testsupport::TempDir dir;
  TestStudio studio(stewardConfig(dir));
  protest::ShotList list;
  list.Violation = "unsafe_rejoin";
  list.Window = protest::ShotWindow{5520, 5720, 5870, 5520, 5.8, ""};
  const std::string body = R"({"shot_list": )" + protest::ShotListToJson(list).Dump(false) +
                           R"(, "audit": {"duration_sec": 100}})";
  auto r = studio.Do("POST", "/api/steward/plan-check", body);
  ASSERT_EQ(r.status, 200) << r.body;
  auto j = BodyJSON(r);
  EXPECT_EQ(j["ok"], false);
  // The replay ends at frame 6000: the window widens before the impact
  // only as far as the replay allows after it.
  EXPECT_EQ(j["checks"][0]["action"],
            nlohmann::json::parse(R"({"kind":"widen","start_frame":5120,"peak_frame":5720,"end_frame":6000})"))
      << j.dump();
  EXPECT_EQ(j["checks"][1].count("action"), 0u);
  EXPECT_EQ(studio.Do("POST", "/api/steward/plan-check", "{}").status, 400);
}

TEST(StewardEndpoints, PackageChecklistFormTextAndExport) {
  testsupport::TempDir dir;
  TestStudio studio(stewardConfig(dir));
  testsupport::WriteTestPackage(dir / "packages" / "pkg_0000000000aa");

  auto check = BodyJSON(studio.Do("GET", "/api/steward/packages/pkg_0000000000aa/check"));
  EXPECT_EQ(check["profile"], "standard");
  EXPECT_EQ(check["ok"], true) << check.dump();
  Request quick = PageRequest("GET", "/api/steward/packages/pkg_0000000000aa/check", studio.server->csrfToken);
  quick.query.emplace("profile", "quick");
  Response quickResp;
  studio.server->Handler(quick, quickResp);
  EXPECT_EQ(BodyJSON(quickResp)["profile"], "quick");

  auto form = BodyJSON(studio.Do("GET", "/api/steward/packages/pkg_0000000000aa/form-text"));
  const std::string text = form["text"];
  EXPECT_NE(text.find("Cars involved: #40 (accused), #682 (protester)\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(testsupport::kTestAccusedName), std::string::npos);
  EXPECT_EQ(text.find("SHA-256"), std::string::npos);

  auto zip = studio.Do("GET", "/api/steward/packages/pkg_0000000000aa/export");
  ASSERT_EQ(zip.status, 200) << zip.body;
  ASSERT_TRUE(zip.file.has_value());
  EXPECT_TRUE(zip.file->removeWhenSent);
  EXPECT_EQ(zip.Header("Content-Type"), "application/zip");
  EXPECT_EQ(zip.Header("Content-Disposition"), "attachment; filename=\"pkg_0000000000aa-steward.zip\"");
  EXPECT_EQ(static_cast<uintmax_t>(zip.file->length), fs::file_size(zip.file->path));
  EXPECT_EQ(testsupport::ReadTestFile(zip.file->path).substr(0, 2), "PK");
  fs::remove(zip.file->path);

  EXPECT_EQ(studio.Do("GET", "/api/steward/packages/pkg_0000000000ff/check").status, 404);
  EXPECT_EQ(studio.Do("GET", "/api/steward/packages/..%2Fx/export").status, 404);
}

// The filing deadline is measured against the Studio's injected clock,
// never the computer's.
TEST(StewardEndpoints, DeadlineIsMeasuredWithTheStudiosClock) {
  testsupport::TempDir dir;
  testsupport::FakeClock clock;  // the test package's replay is 2 h old at the start
  Config cfg = stewardConfig(dir);
  cfg.Clock = &clock;
  TestStudio studio(std::move(cfg));
  testsupport::WriteTestPackage(dir / "packages" / "pkg_0000000000aa");
  auto deadline = [&] {
    auto j = BodyJSON(studio.Do("GET", "/api/steward/packages/pkg_0000000000aa/check"));
    for (const auto& c : j["checks"]) {
      if (c["id"] == "deadline") return c["status"].get<std::string>() + ": " + c["message"].get<std::string>();
    }
    return std::string("no deadline check in ") + j.dump();
  };
  EXPECT_EQ(deadline(), "pass: the replay is from 2 h ago, within the 24 h deadline of profile standard");
  clock.Advance(std::chrono::hours(23));
  EXPECT_EQ(deadline(),
            "warn: the replay is from 25 h ago, past the 24 h deadline of profile standard (the replay's time may be "
            "the session's start)");
}

}  // namespace
}  // namespace stewdesk::localui
