// The Studio end to end: the real binary serving, the simulator stand-in
// on a private Xvfb display, Debian's ffmpeg and the service stand-in. One
// protest goes plan -> render -> listed -> media with a Range request ->
// precheck -> submit with progress -> delete; a setup goes upload ->
// versions -> diff -> share -> resolve -> install.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "tools/testsupport/serve_test_env.h"
#include "tools/kvservice/fake_service.h"
#include "tools/kvservice/protest_routes.h"
#include "tools/kvsim/harness.h"
#include "tools/testsupport/process.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::cmd {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Contains;
using testing::HasSubstr;

// STEWDESK_TOOLS_DIR has to be a string literal defined by the build. The name is joined to it
// with a slash, so it must be a bare program name.
std::string tool(const std::string& name) { return std::string(STEWDESK_TOOLS_DIR) + "/" + name; }

// Parses with exceptions off: a body that is not JSON gives a discarded value and records a
// failure showing the status, body and transport error. The failure is non-fatal and the caller
// goes on. Indexing the returned object by a missing key yields null, so a comparison fails
// instead of crashing.
json parse(const testsupport::FetchResult& r) {
  auto j = json::parse(r.body, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << r.status << " " << r.body << " " << r.error;
  return j;
}

// The display and the demo replay are made once for the suite; the service, the work directory and
// the simulator belong to one test. A test that records calls startSim first, then startStudio,
// and both processes get the same simEnv_. The studio is held by the test body, so it is destroyed
// before the service and the simulator it talks to.
class StudioEndToEnd : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared_ = new testsupport::TempDir("stewdesk-studio-e2e");
    auto x = kvsim::XvfbServer::Start();
    // A failure here is kept as text instead of asserted, and SetUp then fails each test with it.
    if (!x) {
      setupError_ = x.error().message;
      return;
    }
    // Ownership passes to the static pointer, which TearDownTestSuite deletes.
    xvfb_ = x->release();
    fs::create_directories(shared_->path() / "replays");
    // The demo replay comes from a helper process. A nonzero exit becomes the setup error, with
    // the helper's own error output in it.
    auto w = testsupport::RunProcess(
        {tool("rpywriter"), "--out", (shared_->path() / "replays" / "1000001_demo.rpy").string(), "--demo"});
    if (w.status != 0) setupError_ = "rpywriter: " + w.err;
  }
  static void TearDownTestSuite() {
    // Deleting null is harmless, which covers a suite whose display never started.
    delete xvfb_;
    delete shared_;
    xvfb_ = nullptr;
    shared_ = nullptr;
  }

  void SetUp() override {
    // This must come first: xvfb_ is null when the display failed to start, and it is dereferenced
    // below. A fatal failure in SetUp also keeps the test body from running.
    ASSERT_EQ(setupError_, "");
    ASSERT_TRUE(svc.Start());
    {
      std::lock_guard lock(svc.Mutex());
      // The service is already running, so its token table is changed under its mutex. startStudio
      // passes this same token.
      svc.Auth().tokens["tok-studio"] = kvservice::Grant{};
    }
    // Simulator and studio find each other through these values, so both must be started with the
    // same map. The paths lie in dir_, which keeps one test's telemetry and broadcasts away from
    // another's.
    simEnv_ = {{"DISPLAY", xvfb_->Display()},
               {"STEWDESK_KVSDK_SHM", (dir_ / "telemetry").string()},
               {"STEWDESK_KVSDK_BROADCAST", (dir_ / "bc").string()}};
  }

  void startSim() {
    // The log goes to sim_log.jsonl in dir_, where the interrupt test later reads back which
    // commands the simulator received.
    auto sim = kvsim::KvsimProcess::Start({tool("kvsim"),
                                           {"-rpy", replayPath(), "-width", "640", "-height", "360", "-log",
                                            (dir_ / "sim_log.jsonl").string()},
                                           simEnv_});
    ASSERT_TRUE(sim) << sim.error().message;
    sim_ = std::move(*sim);
  }
  std::unique_ptr<ServeProcess> startStudio() {
    return std::make_unique<ServeProcess>(
        cli_,
        std::vector<std::string>{"--replay-dir", (shared_->path() / "replays").string(), "--out", outDir().string(),
                                 "--setups-dir", (dir_ / "setups").string(), "--captures-dir",
                                 (dir_ / "captures").string(), "--worker-url", svc.URL(), "--token", "tok-studio"},
        simEnv_);
  }
  std::string replayPath() const { return (shared_->path() / "replays" / "1000001_demo.rpy").string(); }
  // This folder is not created by the fixture. Checks for "nothing left" therefore accept a
  // missing folder as well as an empty one.
  fs::path outDir() const { return dir_ / "out"; }

  static inline testsupport::TempDir* shared_ = nullptr;
  static inline kvsim::XvfbServer* xvfb_ = nullptr;
  static inline std::string setupError_;
  // Members are destroyed in reverse order, so sim_ goes first and dir_ last, after the simulator
  // that logs into it.
  testsupport::TempDir dir_{"stewdesk-studio-run"};
  CliEnv cli_;
  kvservice::FakeService svc;
  std::map<std::string, std::string> simEnv_;
  std::unique_ptr<kvsim::KvsimProcess> sim_;
};

// Steps build on each other: the plan supplies the angle, the render supplies the package id, and
// the later requests use that id. Preconditions are therefore ASSERTs, while independent facts are
// EXPECTs.
TEST_F(StudioEndToEnd, ProtestFromPlanToSubmittedAndDeleted) {
  startSim();
  auto studio = startStudio();
  ASSERT_FALSE(studio->URL().empty());

  // The replay is named without a folder, and the studio finds it under --replay-dir. "matched"
  // means it agrees with what the simulator has loaded.
  auto status = parse(studio->Call("GET", "/api/sim/status?replay_path=1000001_demo.rpy"));
  EXPECT_EQ(status["connected"], true);
  EXPECT_EQ(status["reconciliation"]["status"], "matched");
  auto match = parse(studio->Call("GET", "/api/sim/match-replay"));
  EXPECT_EQ(match["found"], true);
  EXPECT_EQ(match["replay"]["name"], "1000001_demo.rpy");

  // One draft serves both requests; it is planned as it stands and rendered after an angle has
  // been added.
  json draft = {{"replay_path", "1000001_demo.rpy"}, {"violation_type", "unsafe_rejoin"},
                {"description", "rejoined in front of me"}};
  auto plan = studio->Call("POST", "/api/plan", draft.dump());
  ASSERT_EQ(plan.status, 200) << plan.body;
  json planned = parse(plan);
  // The first shot is indexed below, so an empty list has to stop the test here.
  ASSERT_FALSE(planned["shot_list"]["shots"].empty());
  // One angle keeps the recording short.
  const std::string angle = planned["shot_list"]["shots"][0]["name"];
  // The braces make a JSON array holding one name, which is why the manifest later counts one
  // clip.
  draft["enabled_angles"] = {angle};

  // Progress is polled while the render runs on its own request.
  std::atomic<bool> rendering = true;
  // The set and the counter are written by the poller and read after join, so they need no lock.
  // The atomic flag is what both threads touch at once.
  std::set<std::string> phasesSeen;
  int pollErrors = 0;
  std::thread poller([&] {
    while (rendering) {
      auto p = studio->Call("GET", "/api/render/progress");
      if (p.status != 200) ++pollErrors;
      else phasesSeen.insert(parse(p)["phase"].get<std::string>());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  auto render = studio->Call("POST", "/api/render", draft.dump());
  // The flag must drop before join, or the poller would loop forever. The assertions on the result
  // wait until after join, because returning from the test with a joinable thread terminates the
  // process.
  rendering = false;
  poller.join();
  ASSERT_EQ(render.status, 200) << render.body;
  EXPECT_EQ(pollErrors, 0);
  // Just the long phase is required. A shorter one can start and end between two polls 50 ms
  // apart.
  EXPECT_THAT(phasesSeen, Contains("recording"));
  json rendered = parse(render);
  const std::string id = rendered["package"]["id"];
  EXPECT_THAT(id, testing::MatchesRegex("pkg_[0-9a-f]{12}"));
  EXPECT_EQ(rendered["manifest"]["clip_count"], 1);
  // The last state stays readable after the render has ended.
  EXPECT_EQ(parse(studio->Call("GET", "/api/render/progress"))["phase"], "done");

  auto second = parse(studio->Call("GET", "/api/packages"));
  ASSERT_EQ(second["packages"].size(), 1u);
  EXPECT_EQ(second["packages"][0]["id"], id);
  auto detail = parse(studio->Call("GET", "/api/packages/" + id));
  // The draft gave a bare file name, but the package records the resolved absolute path.
  EXPECT_EQ(detail["replay_path"], fs::canonical(replayPath()).string());
  std::string clip;
  // Paths in the list are relative to the package, so the clip's entry can be appended to the
  // files URL as it is.
  for (const auto& f : detail["files"]) {
    if (f.get<std::string>().starts_with("clips/")) clip = f;
  }
  ASSERT_FALSE(clip.empty()) << detail["files"].dump();

  // The browser's video element: no token, a byte range.
  auto media = testsupport::Fetch("GET", studio->URL() + "/api/packages/" + id + "/files/" + clip, {"Range: bytes=0-99"});
  EXPECT_EQ(media.status, 206) << media.body;
  // Both ends of a byte range count: 0-99 is 100 bytes.
  EXPECT_EQ(media.body.size(), 100u);
  // The total after the slash is the clip's size, which varies from one encoding to another, so it
  // is left open.
  EXPECT_THAT(media.Header("content-range"), testing::StartsWith("bytes 0-99/"));
  EXPECT_EQ(media.Header("content-type"), "video/mp4");
  auto cached = testsupport::Fetch("GET", studio->URL() + "/api/packages/" + id + "/files/" + clip,
                                   {"If-Modified-Since: " + media.Header("last-modified")});
  // The clip's own Last-Modified value is sent back, so the file counts as unchanged and no body
  // is sent.
  EXPECT_EQ(cached.status, 304);
  // A climbing path never reaches a file: the server cleans it (a redirect)
  // or the route refuses it.
  EXPECT_THAT(testsupport::Fetch("GET", studio->URL() + "/api/packages/" + id + "/files/%2E%2E/%2E%2E/x.mp4").status,
              testing::AnyOf(301, 400));

  auto precheck = studio->Call("POST", "/api/packages/" + id + "/precheck", "{}");
  ASSERT_EQ(precheck.status, 200) << precheck.body;
  EXPECT_EQ(parse(precheck)["model"], "stand-in-vision-1");

  std::atomic<bool> submitting = true;
  // As in the render poll, the set is read after join. Here a status other than 200 is skipped
  // instead of counted as an error, and the 5 ms interval gives a quick upload a chance to be
  // seen.
  std::set<std::string> submitPhases;
  std::thread submitPoller([&] {
    while (submitting) {
      auto p = studio->Call("GET", "/api/packages/" + id + "/submit-progress");
      if (p.status == 200) submitPhases.insert(parse(p)["phase"].get<std::string>());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  auto submit = studio->Call("POST", "/api/packages/" + id + "/submit", R"({"run_ai":true})");
  submitting = false;
  submitPoller.join();
  ASSERT_EQ(submit.status, 200) << submit.body;
  json submitted = parse(submit);
  EXPECT_EQ(submitted["package"]["status"], "submitted");
  EXPECT_EQ(submitted["steward_url"], svc.URL() + "/?id=" + submitted["remote_protest_id"].get<std::string>());
  EXPECT_EQ(parse(studio->Call("GET", "/api/packages/" + id + "/submit-progress"))["phase"], "done");
  EXPECT_FALSE(submitPhases.empty());
  {
    std::lock_guard lock(svc.Mutex());
    // The service is new for this test, so the first protest it holds is the one just submitted.
    EXPECT_TRUE(svc.Ext<kvservice::ProtestState>().protests.begin()->second.submitted);
  }
  // The package is now marked submitted, so a repeat is a conflict and not a second protest.
  EXPECT_EQ(studio->Call("POST", "/api/packages/" + id + "/submit", "{}").status, 409);

  auto del = studio->Call("DELETE", "/api/packages/" + id);
  EXPECT_EQ(del.status, 200) << del.body;
  EXPECT_FALSE(fs::exists(outDir() / id));
  // With no packages left the value is compared with JSON null, not with an empty array.
  EXPECT_EQ(parse(studio->Call("GET", "/api/packages"))["packages"], json());
}

TEST_F(StudioEndToEnd, AbortedRenderLeavesNothingAndRestoresTheSimulator) {
  startSim();
  auto studio = startStudio();
  // No angle is selected here, so the recording is not cut down to one shot before the abort
  // arrives.
  json draft = {{"replay_path", "1000001_demo.rpy"}, {"violation_type", "unsafe_rejoin"}};
  // The thread writes this result, so it may be read after t.join() and not before.
  testsupport::FetchResult render;
  std::thread t([&] { render = studio->Call("POST", "/api/render", draft.dump()); });
  // Abort once recording has begun.
  for (int i = 0; i < 600; ++i) {
    auto p = parse(studio->Call("GET", "/api/render/progress"));
    if (p["phase"] == "recording") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // This has to be sent while the first render is still running, thus before the abort.
  auto second = studio->Call("POST", "/api/render", draft.dump());
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(parse(second)["error"], "a capture render is already in progress");
  EXPECT_EQ(parse(studio->Call("POST", "/api/render/abort"))["aborted"], true);
  t.join();
  EXPECT_EQ(render.status, 409) << render.body;
  // The busy refusal above is a 409 too; the code is what tells an aborted render from it.
  EXPECT_EQ(parse(render)["code"], "render_aborted");
  auto p = parse(studio->Call("GET", "/api/render/progress"));
  EXPECT_EQ(p["phase"], "aborted");
  EXPECT_EQ(p["active"], false);
  std::error_code ec;
  // is_empty returns false and sets ec for a missing folder instead of throwing, so the second
  // test covers that case.
  EXPECT_TRUE(fs::is_empty(outDir(), ec) || !fs::exists(outDir()));
  // The simulator was paused and its interface shown again.
  auto state = parse(studio->Call("GET", "/api/sim/status"));
  EXPECT_EQ(state["replay_play_speed"], 0);
  // With no render running, an abort still gets a normal reply but reports that it stopped
  // nothing.
  EXPECT_EQ(parse(studio->Call("POST", "/api/render/abort"))["aborted"], false);
}

TEST_F(StudioEndToEnd, ClosingTheTabCancelsTheRender) {
  startSim();
  auto studio = startStudio();
  json draft = {{"replay_path", "1000001_demo.rpy"}, {"violation_type", "unsafe_rejoin"}};
  // The page goes away two seconds into the render.
  auto dropped = testsupport::Fetch("POST", studio->URL() + "/api/render",
                                    {"X-KV-CSRF: " + studio->Token(), "Content-Type: application/json"}, draft.dump(),
                                    2000);
  // Status 0 means that no HTTP response came within the 2000 ms limit. A render that finished
  // sooner would return its status and fail here.
  EXPECT_EQ(dropped.status, 0) << dropped.body;
  // Stopping ffmpeg and restoring the simulator can take several seconds
  // on a loaded machine.
  json p;
  // The wait is for active to become false, which comes after the cleanup. p keeps the last reply
  // for the check below.
  for (int i = 0; i < 600; ++i) {
    p = parse(studio->Call("GET", "/api/render/progress"));
    if (p["active"] == false) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(p["phase"], "aborted") << p.dump();
  std::error_code ec;
  EXPECT_TRUE(!fs::exists(outDir()) || fs::is_empty(outDir(), ec));
  EXPECT_EQ(parse(studio->Call("GET", "/api/sim/status"))["replay_play_speed"], 0);
}

TEST_F(StudioEndToEnd, InterruptDuringARenderRestoresTheSimulatorFirst) {
  startSim();
  auto studio = startStudio();
  json draft = {{"replay_path", "1000001_demo.rpy"}, {"violation_type", "unsafe_rejoin"}};
  // The reply is dropped because the server is told to exit while this request is open.
  std::thread t([&] { (void)studio->Call("POST", "/api/render", draft.dump()); });
  bool recording = false;
  // The signal must arrive during recording, so the loop ends on that phase or after 600 polls.
  for (int i = 0; i < 600 && !recording; ++i) {
    recording = parse(studio->Call("GET", "/api/render/progress"))["phase"] == "recording";
    if (!recording) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(recording);
  studio->Process().Signal(SIGINT);
  // An empty result means the process was still running after 15 seconds.
  auto exited = studio->Process().Wait(std::chrono::seconds(15));
  t.join();
  ASSERT_TRUE(exited.has_value());
  EXPECT_EQ(*exited, 0) << studio->Process().Err();
  // No package folder and no ffmpeg left behind; the replay was paused and
  // the interface shown again before the server went away.
  std::error_code ec;
  EXPECT_TRUE(!fs::exists(outDir()) || fs::is_empty(outDir(), ec));
  // pgrep -f searches whole command lines, and the output path is unique to this test. The studio
  // carries that path in its own arguments too, so the search has to follow its exit.
  auto ffmpegs = testsupport::RunProcess({"/usr/bin/pgrep", "-f", outDir().string()});
  EXPECT_EQ(ffmpegs.out, "");
  json lastSpeed, lastState;
  std::ifstream log(dir_ / "sim_log.jsonl");
  // Later lines overwrite earlier ones, leaving the last speed and camera state the simulator was
  // given.
  for (std::string line; std::getline(log, line);) {
    auto j = json::parse(line, nullptr, false);
    if (j.value("cmd", "") == "replay_set_play_speed") lastSpeed = j;
    if (j.value("cmd", "") == "cam_set_state") lastState = j;
  }
  // The default of -1 makes a command without a speed fail instead of passing as paused.
  EXPECT_EQ(lastSpeed.value("speed", -1), 0) << lastSpeed.dump();
  // Bit 8 must be clear. The default is 8 itself, so a missing state gives 8 & 8 = 8 and fails.
  EXPECT_EQ(lastState.value("state", 8) & 8, 0) << lastState.dump();
}

// No simulator is started, as setups need just the files and the service. Each version has its own
// fill letter, so an installed file shows which version it came from.
TEST_F(StudioEndToEnd, SetupRoundTrip) {
  testsupport::WriteTestFile(dir_ / "setups" / "mx5" / "race.sto", std::string(64, 'a'));
  auto studio = startStudio();
  auto local = parse(studio->Call("GET", "/api/setups/local"));
  ASSERT_EQ(local["setups"].size(), 1u);

  auto created = studio->Call("POST", "/api/setups/upload", R"({"rel_path":"mx5/race.sto","name":"Race"})");
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string fam = parse(created)["family"]["id"];
  // The same path gets new content, and the family id in the next upload makes it version 2
  // instead of a new family.
  testsupport::WriteTestFile(dir_ / "setups" / "mx5" / "race.sto", std::string(64, 'b'));
  auto added = studio->Call("POST", "/api/setups/upload", json{{"rel_path", "mx5/race.sto"}, {"family_id", fam}}.dump());
  ASSERT_EQ(added.status, 201) << added.body;

  auto family = parse(studio->Call("GET", "/api/setups/cloud/" + fam));
  EXPECT_EQ(family["versions"].size(), 2u);
  EXPECT_EQ(studio->Call("GET", "/api/setups/cloud/" + fam + "/diff?from=1&to=2").status, 200);
  // The two versions are numbered 1 and 2; 0 is refused as a bad request.
  EXPECT_EQ(studio->Call("GET", "/api/setups/cloud/" + fam + "/diff?from=0&to=2").status, 400);
  auto share = studio->Call("POST", "/api/setups/cloud/" + fam + "/share", "{}");
  ASSERT_EQ(share.status, 201) << share.body;
  const std::string code = parse(share)["code"];
  auto resolved = parse(studio->Call("POST", "/api/setups/shared/resolve", json{{"code", code}}.dump()));
  EXPECT_EQ(resolved["family"]["id"], fam);
  auto installed = studio->Call("POST", "/api/setups/shared/install", json{{"code", code}}.dump());
  ASSERT_EQ(installed.status, 200) << installed.body;
  // The shared code installs the newest version, the one filled with 'b', into a Shared folder
  // beside the original.
  EXPECT_EQ(testsupport::ReadTestFile(dir_ / "setups" / "mx5" / "Shared" / "race.sto"), std::string(64, 'b'));
  auto v1 = studio->Call("POST", "/api/setups/cloud/" + fam + "/install", R"({"version_num":1,"subdir":"old"})");
  ASSERT_EQ(v1.status, 200) << v1.body;
  // Asking for version 1 brings back the 'a' content, in the subfolder named by the request.
  EXPECT_EQ(testsupport::ReadTestFile(dir_ / "setups" / "mx5" / "old" / "race.sto"), std::string(64, 'a'));
  // Two steps up from the car's folder would leave the setups folder, so the request is refused.
  auto escape = studio->Call("POST", "/api/setups/cloud/" + fam + "/install", R"({"version_num":1,"subdir":"../.."})");
  EXPECT_EQ(escape.status, 400);
}

TEST_F(StudioEndToEnd, UpdateChecksArePinnedToTheActiveEnvironmentsServer) {
  auto studio = startStudio();
  auto check = studio->Call("GET", "/api/update/check");
  ASSERT_EQ(check.status, 200) << check.body;
  // The version is written out here and must change together with the one the binary reports.
  EXPECT_EQ(parse(check)["current_version"], "0.1.9");
  // A trailing slash still names the same server.
  EXPECT_EQ(studio->Call("GET", "/api/update/check?worker_url=" + svc.URL() + "/").status, 200);
  auto elsewhere = studio->Call("GET", "/api/update/check?worker_url=http://127.0.0.2:9");
  EXPECT_EQ(elsewhere.status, 400);
  EXPECT_EQ(parse(elsewhere)["error"], "update checks must use the configured worker server");
  // The same rule holds for installing, and force does not lift it.
  auto apply = studio->Call("POST", "/api/update/apply", R"({"worker_url":"http://127.0.0.2:9","force":true})");
  EXPECT_EQ(apply.status, 400);

  // An address saved in the drawer is the active environment's: checks
  // follow it, and the one given at start is then another server.
  kvservice::FakeService saved;
  ASSERT_TRUE(saved.Start());
  auto moved = studio->Call("POST", "/api/env", json{{"worker_url", saved.URL()}, {"per_env_override", true}}.dump());
  ASSERT_EQ(moved.status, 200) << moved.body;
  auto followed = studio->Call("GET", "/api/update/check?worker_url=" + saved.URL());
  EXPECT_EQ(followed.status, 200) << followed.body;
  EXPECT_EQ(studio->Call("GET", "/api/update/check").status, 200);
  // The request log shows that the check reached the newly saved server and was not just accepted.
  EXPECT_FALSE(saved.RequestsTo("/api/version").empty());
  EXPECT_EQ(studio->Call("GET", "/api/update/check?worker_url=" + svc.URL()).status, 400);
}

}  // namespace
}  // namespace stewdesk::cmd
