// The endpoint groups of the plan, simulator, render, package, setup and
// update routes through the whole guarded handler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tools/testsupport/test_server.h"
#include "tools/testsupport/fake_client.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::localui {
namespace {

using testing::BodyJSON;
using testing::TestStudio;

Config closedSimulator() {
  Config cfg;
  cfg.NewKVSDK = [] {
    struct Closed : testsupport::FakeClient {
      base::Status Startup() override { return base::Fail("not connected to Korvane (closed)"); }
    };
    return std::make_unique<Closed>();
  };
  return cfg;
}

TEST(EndpointRoutes, EachGroupAnswersWithoutASimulatorOrSignIn) {
  TestStudio studio(closedSimulator());
  struct Case {
    const char* method;
    const char* path;
    int status;
  };
  for (const Case& c : std::vector<Case>{
           {"GET", "/api/sim/status", 200},
           {"GET", "/api/sim/match-replay", 409},
           {"POST", "/api/sim/control", 400},
           {"POST", "/api/plan", 400},
           {"POST", "/api/render", 400},
           {"GET", "/api/render/progress", 200},
           {"POST", "/api/render/abort", 200},
           {"GET", "/api/packages", 200},
           {"GET", "/api/packages/pkg_1", 404},
           {"DELETE", "/api/packages/pkg_1", 404},
           {"GET", "/api/packages/pkg_1/files/clips/a.mp4", 404},
           {"GET", "/api/packages/pkg_1/submit-progress", 404},
           {"POST", "/api/packages/pkg_1/precheck", 404},
           {"POST", "/api/packages/pkg_1/submit", 404},
           {"GET", "/api/setups/local", 200},
           {"GET", "/api/setups/sim-yaml", 503},
           {"POST", "/api/setups/upload", 400},
       }) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    Response r = studio.Do(c.method, c.path);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(r.Header("Content-Type").starts_with("application/json") || r.status == 404, true) << r.body;
  }
  // The update routes would reach the built-in service address here (the
  // end-to-end tests run them against the stand-in); another server is
  // refused before anything is fetched.
  Request check = testing::PageRequest("GET", "/api/update/check", studio.server->csrfToken);
  check.query.emplace("worker_url", "https://elsewhere.example.com");
  Response refused = studio.Do(check);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, "{\"error\":\"update checks must use the configured worker server\"}\n");
  EXPECT_EQ(BodyJSON(studio.Do("GET", "/api/render/progress"))["phase"], "idle");
  EXPECT_EQ(studio.Do("POST", "/api/render/abort").body, "{\"aborted\":false}\n");
  EXPECT_EQ(studio.Do("GET", "/api/sim/status").body,
            "{\"connected\":false,\"error\":\"not connected to Korvane (closed)\"}\n");
}

// The upload body is decoded before the sign-in checks: a field of the
// wrong type is "invalid JSON" even when nobody is signed in.
TEST(EndpointRoutes, SetupUploadRefusesWrongTypesBeforeSignIn) {
  TestStudio studio(closedSimulator());
  for (const char* body : {R"({"rel_path":5})", R"({"rel_path":"mx5/a.sto","track_temp_c":"warm"})",
                           R"({"rel_path":"mx5/a.sto","lap_time_ms":1.5})",
                           R"({"rel_path":"mx5/a.sto","lap_time_ms":18446744073709551615})", "[]"}) {
    SCOPED_TRACE(body);
    Response r = studio.Do("POST", "/api/setups/upload", body);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, "{\"error\":\"invalid JSON\"}\n");
  }
  // A well-typed body gets as far as the sign-in check.
  EXPECT_EQ(studio.Do("POST", "/api/setups/upload", R"({"rel_path":"mx5/a.sto","track_temp_c":0})").status, 401);
}

// A package folder that is a link to a folder outside the output folder is
// neither read, prechecked nor submitted.
TEST(EndpointRoutes, LinkedPackageFolderIsRefused) {
  testsupport::TempDir tmp;
  testsupport::WriteTestFile(tmp / "elsewhere" / "protest.json", R"({"id":"pkg_link","status":"draft"})");
  testsupport::WriteTestFile(tmp / "elsewhere" / "dossier.md", "private");
  std::filesystem::create_directories(tmp / "out");
  std::error_code noLinks;
  std::filesystem::create_directory_symlink(tmp / "elsewhere", tmp / "out" / "pkg_link", noLinks);
  if (noLinks) GTEST_SKIP() << "this platform makes no symbolic links";
  Config cfg = closedSimulator();
  cfg.OutDir = (tmp / "out").string();
  TestStudio studio(std::move(cfg));
  for (const char* method_path : {"GET /api/packages/pkg_link", "POST /api/packages/pkg_link/precheck",
                                  "POST /api/packages/pkg_link/submit"}) {
    std::string mp = method_path;
    Response r = studio.Do(mp.substr(0, mp.find(' ')), mp.substr(mp.find(' ') + 1));
    EXPECT_EQ(r.status, 403) << mp;
    EXPECT_EQ(r.body, "{\"error\":\"invalid package directory\"}\n") << mp;
  }
}

}  // namespace
}  // namespace stewdesk::localui
