// The endpoint groups of the plan, simulator, render, package, setup and
// update routes through the whole guarded handler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tools/testsupport/test_server.h"
#include "tools/testsupport/fake_client.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::localui {
namespace {

using testing::BodyJSON;
using testing::TestStudio;

// A configuration whose simulator client fails in Startup(), so a handler that asks for the
// simulator takes its not-connected path whatever runs on the test machine. The message comes back
// word for word in the status answer checked below.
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

// Sends one bare request to each endpoint, with no body and no query, and no package pkg_1 is
// created first. The statuses therefore pin how each group answers when it has nothing to work on:
// an empty list is still a 200, an unknown package a 404.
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
           {"POST", "/api/setups/import", 400},
       }) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    Response r = studio.Do(c.method, c.path);
    EXPECT_EQ(r.status, c.status) << r.body;
    // A 404 may carry another content type; every other answer has to be JSON.
    EXPECT_EQ(r.Header("Content-Type").starts_with("application/json") || r.status == 404, true) << r.body;
  }
  // The update routes would reach the built-in service address here (the
  // end-to-end tests run them against the stand-in); another server is
  // refused before anything is fetched.
  Request check = testing::PageRequest("GET", "/api/update/check", studio.server->csrfToken);
  // The query names a server other than the configured one. The exact body is compared as well,
  // because a 400 alone could come from some other check.
  check.query.emplace("worker_url", "https://elsewhere.example.com");
  Response refused = studio.Do(check);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, "{\"error\":\"update checks must use the configured worker server\"}\n");
  // The table has already posted an abort, and the phase is still idle. A second abort answers
  // aborted false: with no render running it is not an error and changes nothing.
  EXPECT_EQ(BodyJSON(studio.Do("GET", "/api/render/progress"))["phase"], "idle");
  EXPECT_EQ(studio.Do("POST", "/api/render/abort").body, "{\"aborted\":false}\n");
  // A simulator that cannot be reached is a normal state for the status route: it answers 200 and
  // passes on the text from Startup() in the error field.
  EXPECT_EQ(studio.Do("GET", "/api/sim/status").body,
            "{\"connected\":false,\"error\":\"not connected to Korvane (closed)\"}\n");
}

// The upload body is decoded before the sign-in checks: a field of the
// wrong type is "invalid JSON" even when nobody is signed in.
TEST(EndpointRoutes, SetupUploadRefusesWrongTypesBeforeSignIn) {
  TestStudio studio(closedSimulator());
  // Each body has one wrong type: a number for rel_path, a word for track_temp_c, a fraction for
  // lap_time_ms, then the largest unsigned 64-bit value, which does not fit a signed 64-bit
  // integer, and last an array in place of the object.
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

// A file picked in Setup Manager arrives as raw bytes with its car folder
// and name in the query; it needs no sign-in.
TEST(EndpointRoutes, SetupImportCopiesTheFileIntoItsCarFolder) {
  // Declared before studio and so destroyed after it: the directory object outlives the server
  // that works in it.
  testsupport::TempDir tmp;
  Config cfg = closedSimulator();
  cfg.SetupsDir = (tmp / "setups").string();
  TestStudio studio(std::move(cfg));
  // Sends one import through the guarded handler. The request is built with the server's own
  // csrfToken, so the refusals below come from the import's checks and not from the guard.
  auto import = [&](std::map<std::string, std::string> query, std::string bytes) {
    Request req = testing::PageRequest("POST", "/api/setups/import", studio.server->csrfToken, std::move(bytes));
    req.headers.emplace_back("Content-Type", "application/octet-stream");
    for (auto& [k, v] : query) req.query.emplace(k, v);
    return studio.Do(req);
  };
  // These 44 bytes lie within the accepted range of 16 to 65536, so size plays no part where this
  // text is sent.
  const std::string setup = "a car setup picked from the downloads folder";

  // This import must come first: the 409 cases below need Quali.sto to exist already.
  Response ok = import({{"car_dir", "mx5"}, {"filename", "Quali.sto"}}, setup);
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(BodyJSON(ok)["rel_path"], "mx5/Quali.sto");
  EXPECT_EQ(BodyJSON(ok)["setups_dir"], (tmp / "setups").string());
  EXPECT_EQ(testsupport::ReadTestFile(tmp / "setups" / "mx5" / "Quali.sto"), setup);
  EXPECT_EQ(BodyJSON(studio.Do("GET", "/api/setups/local"))["setups"][0]["rel_path"], "mx5/Quali.sto");

  struct Case {
    std::map<std::string, std::string> query;
    std::string bytes;
    int status;
    std::string error;
  };
  // A replace of 0 counts the same as none. A missing car_dir is handled as an empty name. The
  // backslash in the file name is refused on every platform, and the message shows it doubled
  // because the name is quoted there. An empty body falls below the size range and gives 400,
  // while 65537 bytes, one over the limit, are stopped by the body limit with 413 and its own
  // message.
  const Case cases[] = {
      {{{"car_dir", "mx5"}, {"filename", "Quali.sto"}}, setup, 409, "setup file mx5/Quali.sto already exists"},
      {{{"car_dir", "mx5"}, {"filename", "Quali.sto"}, {"replace", "0"}}, setup, 409,
       "setup file mx5/Quali.sto already exists"},
      {{{"car_dir", "../mx5"}, {"filename", "a.sto"}}, setup, 400, "invalid car directory name \"../mx5\""},
      {{{"filename", "a.sto"}}, setup, 400, "invalid car directory name \"\""},
      {{{"car_dir", "mx5"}, {"filename", "..\\a.sto"}}, setup, 400, "invalid .sto filename \"..\\\\a.sto\""},
      {{{"car_dir", "mx5"}, {"filename", "notes.txt"}}, setup, 400, "invalid .sto filename \"notes.txt\""},
      {{{"car_dir", "mx5"}, {"filename", "a.sto"}}, "", 400, "setup file size 0 outside [16, 65536] bytes"},
      {{{"car_dir", "mx5"}, {"filename", "a.sto"}}, std::string(65537, 'x'), 413,
       "request body too large (this endpoint takes at most 65536 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Response r = import(c.query, c.bytes);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(BodyJSON(r)["error"], c.error);
  }
  // The refused imports, above all the two 409s for this very name, have left the first file as it
  // was.
  EXPECT_EQ(testsupport::ReadTestFile(tmp / "setups" / "mx5" / "Quali.sto"), setup);

  // With replace set to 1 the same name is accepted. The file then holds the new bytes, and
  // backup_path must lead to a copy of the old ones, so an overwritten setup can be recovered.
  Response replaced = import({{"car_dir", "mx5"}, {"filename", "Quali.sto"}, {"replace", "1"}}, setup + " v2");
  ASSERT_EQ(replaced.status, 200) << replaced.body;
  EXPECT_EQ(testsupport::ReadTestFile(tmp / "setups" / "mx5" / "Quali.sto"), setup + " v2");
  EXPECT_EQ(testsupport::ReadTestFile(BodyJSON(replaced)["backup_path"].get<std::string>()), setup);
}

// While a render records, the simulator's controls are refused before any
// client is made, so nothing reaches the simulator; afterwards they work.
TEST(EndpointRoutes, SimControlIsLockedWhileARenderRuns) {
  int clientsMade = 0;
  Config cfg;
  // Counts each client the server asks for. The counter is captured by reference, so it has to be
  // declared before studio and outlive it.
  cfg.NewKVSDK = [&clientsMade] {
    clientsMade++;
    return std::make_unique<testsupport::FakeClient>();
  };
  TestStudio studio(std::move(cfg));
  // Marks a render as running directly on the server's render state, so the test needs no real
  // recording. End() below lifts the lock again.
  ASSERT_TRUE(studio.server->render.Begin(base::CancelToken()));
  for (const char* action : {"seek", "pause", "play", "camera"}) {
    SCOPED_TRACE(action);
    Response r = studio.Do("POST", "/api/sim/control", std::string(R"({"action":")") + action + "\"}");
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(r.body,
              "{\"error\":\"The simulator is recording clips; its controls are locked until the render ends.\"}\n");
  }
  EXPECT_EQ(clientsMade, 0);
  studio.server->render.End();
  // The count going to 1 also shows that the counter works; without it, the 0 above would prove
  // little.
  EXPECT_EQ(studio.Do("POST", "/api/sim/control", R"({"action":"pause"})").status, 200);
  EXPECT_EQ(clientsMade, 1);
}

// A package folder that is a link to a folder outside the output folder is
// neither read, prechecked nor submitted.
TEST(EndpointRoutes, LinkedPackageFolderIsRefused) {
  testsupport::TempDir tmp;
  // A well-formed draft whose id matches the link's name, so a refusal cannot be put down to a
  // missing or broken package.
  testsupport::WriteTestFile(tmp / "elsewhere" / "protest.json", R"({"id":"pkg_link","status":"draft"})");
  testsupport::WriteTestFile(tmp / "elsewhere" / "dossier.md", "private");
  std::filesystem::create_directories(tmp / "out");
  // Passing an error code keeps a failure from throwing, so a system that does not allow links
  // skips the test instead of failing it.
  std::error_code noLinks;
  std::filesystem::create_directory_symlink(tmp / "elsewhere", tmp / "out" / "pkg_link", noLinks);
  if (noLinks) GTEST_SKIP() << "this platform makes no symbolic links";
  Config cfg = closedSimulator();
  cfg.OutDir = (tmp / "out").string();
  TestStudio studio(std::move(cfg));
  for (const char* method_path : {"GET /api/packages/pkg_link", "POST /api/packages/pkg_link/precheck",
                                  "POST /api/packages/pkg_link/submit"}) {
    // Splits at the first space: in "GET /api/packages/pkg_link" it is at index 3, giving the
    // method GET and the path from index 4 on.
    std::string mp = method_path;
    Response r = studio.Do(mp.substr(0, mp.find(' ')), mp.substr(mp.find(' ') + 1));
    // A 403 and not a 404: the folder is there under the output folder but is refused, and the
    // fixed body gives away nothing of what lies behind the link.
    EXPECT_EQ(r.status, 403) << mp;
    EXPECT_EQ(r.body, "{\"error\":\"invalid package directory\"}\n") << mp;
  }
}

}  // namespace
}  // namespace stewdesk::localui
