#include "internal/localui/render_job.h"
#include "internal/localui/packages.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "internal/base/timefmt.h"
#include "internal/capture/tools.h"
#include "tools/testsupport/fake_clock.h"
#include "tools/testsupport/fake_client.h"
#include "tools/testsupport/fake_runner.h"
#include "tools/rpywriter/rpywriter.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::localui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Contains;
using testing::HasSubstr;

// A fake simulator shared with the test: the render makes "its" client
// through the factory, the test keeps looking at the calls.
struct SharedClient : kvsdk::Client {
  std::shared_ptr<testsupport::FakeClient> f;
  explicit SharedClient(std::shared_ptr<testsupport::FakeClient> c) : f(std::move(c)) {}
  base::Status BringSimToFront() override { return f->BringSimToFront(); }
  base::Status CamSetState(int s) override { return f->CamSetState(s); }
  base::Status CamSwitchNum(const std::string& n, int g, int c) override { return f->CamSwitchNum(n, g, c); }
  base::Status CamSwitchPos(int p, int g, int c) override { return f->CamSwitchPos(p, g, c); }
  base::Result<kvsdk::InspectPayload> Inspect() override { return f->Inspect(); }
  base::Status ReplaySetPlayPosition(int m, int fr) override { return f->ReplaySetPlayPosition(m, fr); }
  base::Status ReplaySetPlaySpeed(int s, bool slow) override { return f->ReplaySetPlaySpeed(s, slow); }
  base::Status SetSimTopmost(bool on) override { return f->SetSimTopmost(on); }
  void Shutdown() override { f->Shutdown(); }
  base::Result<kvsdk::WindowRect> SimWindowRect() override { return f->SimWindowRect(); }
  base::Status Startup() override { return f->Startup(); }
};

using RunFunc = std::function<base::Status(const base::CancelToken&, const std::string&,
                                          const std::vector<std::string>&)>;

// Holds every ffmpeg run of a render until released or cancelled.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool entered = false;
  bool open = false;

  RunFunc Runner() {
    return [this](const base::CancelToken& ctx, const std::string&, const std::vector<std::string>& args) -> base::Status {
      {
        std::unique_lock lock(mu);
        entered = true;
        cv.notify_all();
      }
      while (true) {
        {
          std::unique_lock lock(mu);
          if (open) {
            testsupport::WriteTestFile(args.back(), "media");
            return {};
          }
        }
        if (ctx.WaitFor(5ms)) return std::unexpected(*ctx.Err());
      }
    };
  }
  void WaitEntered() {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return entered; });
  }
};

struct RenderFixture {
  testsupport::TempDir tmp;
  std::string replayPath;
  std::shared_ptr<testsupport::FakeClient> sim = std::make_shared<testsupport::FakeClient>();
  RenderState state;
  // ffmpeg: its probes (what it can do) fail as an absent ffmpeg's would.
  testsupport::FakeProcessRunner runner;
  RenderEnv env;
  testsupport::FakeClock clock;
  int idsMade = 0;

  RenderFixture() {
    rpywriter::Scenario sc;
    sc.Cars = 6;
    sc.Seconds = 30;
    sc.FileName = "4242_render.rpy";
    sc.Events = {{rpywriter::EventKind::kUnsafeRejoin, 4, 15 * 60, 0, 0, 2}};
    replayPath = rpywriter::WriteReplayInto((tmp / "replays").string(), sc).value();
    sim->payload.TrackDisplayName = "Synthetic Ring";
    sim->payload.SessionID = 424242;
    sim->payload.SubSessionID = 777;
    sim->payload.CameraGroups = {{1, "Chase"}, {2, "TV1"}, {3, "Cockpit"}};
    sim->rects = {testsupport::GoodWindow()};
    env.OutDir = (tmp / "out").string();
    env.FFmpegBin = "/opt/ffmpeg";
    env.Encoder = "libx264";
    env.CaptureBackend = "gdigrab";  // a backend of every platform
    env.SettleDelay = -1ms;
    env.Clock = &clock;
    // ffmpeg's stand-in leaves a file at its output (the last argument).
    env.Runner = &runner;
    runner.onRun = [](const base::CancelToken&, const std::string&, const std::vector<std::string>& args) {
      testsupport::WriteTestFile(args.back(), "media");
      return base::Status();
    };
    env.NewKVSDK = [this] { return std::make_unique<SharedClient>(sim); };
    env.NewID = [this]() -> base::Result<std::string> { return "pkg_00000000000" + std::to_string(++idsMade % 10); };
  }

  RenderRequest request() const {
    RenderRequest r;
    r.Draft.ReplayPath = replayPath;
    r.Draft.ViolationType = "unsafe_rejoin";
    return r;
  }
  Reply Run(RenderRequest r) { return runRender(state, base::CancelToken(), std::move(r), env); }
  Reply Run() { return Run(request()); }

  std::vector<std::string> packagesLeft() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(env.OutDir, ec)) out.push_back(e.path().filename().string());
    return out;
  }
  nlohmann::json body(const Reply& r) const { return nlohmann::json::parse(r.Body.Dump(false)); }
};

// A render started on a thread of its own and held at its first ffmpeg run
// (entered once the constructor returns) until the test opens the gate,
// aborts the render or cancels its request. The thread is joined by Join,
// or at the latest when the object goes away, the gate then open.
struct HeldRender {
  Gate gate;
  base::CancelToken request;
  Reply reply;
  std::thread thread;

  explicit HeldRender(RenderFixture& f) {
    f.runner.onRun = gate.Runner();
    thread = std::thread([this, &f] { reply = runRender(f.state, request, f.request(), f.env); });
    gate.WaitEntered();
  }
  HeldRender(const HeldRender&) = delete;
  HeldRender& operator=(const HeldRender&) = delete;
  ~HeldRender() {
    Open();
    if (thread.joinable()) thread.join();
  }

  void Open() {
    std::lock_guard lock(gate.mu);
    gate.open = true;
  }
  const Reply& Join() {
    thread.join();
    return reply;
  }
};

TEST(Render, RecordsAPackageWithItsFiles) {
  capture::resetCaptionFontCache();
  RenderFixture f;
  Reply r = f.Run();
  ASSERT_EQ(r.Status, 200) << r.Body.Dump(false);
  auto b = f.body(r);
  EXPECT_EQ(b["package"]["id"], "pkg_000000000001");
  EXPECT_EQ(b["package"]["status"], "draft");
  EXPECT_EQ(b["package"]["created_at"], base::FormatRFC3339Local(testsupport::FakeClock::kStart));
  EXPECT_EQ(b["package"]["subsession_id"], 777);  // the simulator's, as the session matched
  EXPECT_FALSE(b["package"].contains("replay_path"));
  const fs::path dir = fs::path(f.env.OutDir) / "pkg_000000000001";
  for (const char* name : {"protest.json", ".local_meta.json", "shot_list.json", "dossier.md", "telemetry.csv",
                           "manifest.json"}) {
    EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_THAT(b["files"].get<std::vector<std::string>>(), Contains(name));
  }
  auto meta = nlohmann::json::parse(testsupport::ReadTestFile(dir / ".local_meta.json"));
  EXPECT_EQ(meta["replay_path"], f.replayPath);
  capture::Progress p = f.state.Snapshot();
  EXPECT_EQ(p.Phase, "done");
  EXPECT_FALSE(p.Active);
  EXPECT_EQ(p.Percent, 100);
  EXPECT_EQ(p.Message, "Package pkg_000000000001 created.");
  EXPECT_FALSE(f.state.Active());
  // The capture ran with the camera state restored and the client shut down.
  EXPECT_EQ(f.sim->calls.front(), "Startup");
  EXPECT_EQ(f.sim->calls.back(), "Shutdown");
  EXPECT_THAT(f.sim->calls, Contains("SetSimTopmost(off)"));
  // ffmpeg was asked for its filters (the caption font) by the render's runner.
  EXPECT_EQ(f.runner.probes, (std::vector<std::vector<std::string>>{{"-hide_banner", "-filters"}}));
  capture::resetCaptionFontCache();
}

// Every refusal and failure of the render: the answer, the stored record
// and no package folder left behind.
TEST(Render, FailuresLeaveNoPackageFolder) {
  struct Case {
    const char* name;
    std::function<void(RenderFixture&, RenderRequest&)> setup;
    int status;
    const char* error;  // a part of the message
    const char* code;   // "" when none
  };
  const std::vector<Case> cases = {
      {"unknown violation", [](RenderFixture&, RenderRequest& r) { r.Draft.ViolationType = "speeding"; }, 400,
       "unsupported violation_type \"speeding\"", ""},
      {"replay not resolved",
       [](RenderFixture& f, RenderRequest&) {
         f.env.ResolveReplay = [](const std::string&) -> base::Result<std::string> {
           return base::Fail("replay_path must reside within replay_dir");
         };
       },
       400, "replay_path must reside within replay_dir", ""},
      {"random source failed",
       [](RenderFixture& f, RenderRequest&) {
         f.env.NewID = []() -> base::Result<std::string> { return base::Fail("cryptographic random source unavailable"); };
       },
       500, "cryptographic random source unavailable", ""},
      {"simulator closed",
       [](RenderFixture& f, RenderRequest&) {
         f.env.NewKVSDK = [] {
           struct Closed : testsupport::FakeClient {
             base::Status Startup() override { return base::Fail("not connected to Korvane (closed)"); }
           };
           return std::make_unique<Closed>();
         };
       },
       409, "not connected to Korvane", ""},
      {"other session loaded", [](RenderFixture& f, RenderRequest&) { f.sim->payload.SessionID = 1; f.sim->payload.SubSessionID = 2; },
       409, "but selected replay is Session #424242", "sim_replay_mismatch"},
      {"replay shorter than the shots",
       [](RenderFixture& f, RenderRequest&) {
         f.sim->payload.ReplayFrameNum = 0;
         f.sim->payload.ReplayFrameEnd = 100;
       },
       409, "the shot list reaches frame", "sim_replay_mismatch"},
      {"window minimised",
       [](RenderFixture& f, RenderRequest&) {
         auto w = testsupport::GoodWindow();
         w.IsIconic = true;
         f.sim->rects = {w};
       },
       409, "capture refused", "unsupported_display_mode"},
      {"ffmpeg fails",
       [](RenderFixture& f, RenderRequest&) {
         f.runner.onRun = [](const base::CancelToken&, const std::string&, const std::vector<std::string>&) {
           return base::Status(base::Fail("ffmpeg failed (exit status 1): boom"));
         };
       },
       500, "ffmpeg failed", ""},
      {"bundle road without captures folder", [](RenderFixture&, RenderRequest& r) { r.ImportExisting = true; }, 409,
       "captures_dir is not configured", ""},
  };
  for (const Case& c : cases) {
    RenderFixture f;
    RenderRequest req = f.request();
    c.setup(f, req);
    Reply r = f.Run(req);
    EXPECT_EQ(r.Status, c.status) << c.name;
    auto b = f.body(r);
    EXPECT_THAT(b["error"].get<std::string>(), HasSubstr(c.error)) << c.name;
    if (*c.code) {
      EXPECT_EQ(b["code"], c.code) << c.name;
    }
    EXPECT_TRUE(f.packagesLeft().empty()) << c.name;
    capture::Progress p = f.state.Snapshot();
    EXPECT_EQ(p.Phase, "error") << c.name;
    EXPECT_THAT(p.Message, HasSubstr(c.error)) << c.name;
    EXPECT_FALSE(f.state.Active()) << c.name;
  }
}

TEST(Render, IgnoringTheSimMismatchRecordsAnyway) {
  RenderFixture f;
  f.sim->payload.SessionID = 1;
  RenderRequest req = f.request();
  req.Draft.IgnoreSimMismatch = true;
  Reply r = f.Run(req);
  ASSERT_EQ(r.Status, 200) << r.Body.Dump(false);
  EXPECT_NE(f.body(r)["package"]["subsession_id"], 777);  // not taken from a mismatched session
}

TEST(Render, SecondRenderIsRefusedAndAbortRestoresTheSimulator) {
  RenderFixture f;
  HeldRender held(f);
  EXPECT_TRUE(f.state.Snapshot().Active);

  Reply second = f.Run();
  EXPECT_EQ(second.Status, 409);
  EXPECT_EQ(f.body(second)["error"], "a capture render is already in progress");

  EXPECT_TRUE(f.state.Abort());
  const Reply& first = held.Join();
  EXPECT_EQ(first.Status, 409);
  EXPECT_EQ(f.body(first)["code"], "render_aborted");
  EXPECT_EQ(f.body(first)["error"], "Capture aborted by user.");
  capture::Progress p = f.state.Snapshot();
  EXPECT_EQ(p.Phase, "aborted");
  EXPECT_TRUE(p.Cancelled);
  EXPECT_FALSE(p.Active);
  EXPECT_TRUE(f.packagesLeft().empty());
  EXPECT_THAT(f.sim->calls, Contains("SetSimTopmost(off)"));
  EXPECT_EQ(f.sim->calls.back(), "Shutdown");
}

// While the shots record, the package exists only as its staging folder,
// which the list and the package routes never show; it gets its name when
// complete, and the manifest then names the files where they are.
TEST(Render, APackageIsBuiltOutOfSightAndRenamedWhenComplete) {
  RenderFixture f;
  HeldRender held(f);
  EXPECT_EQ(f.packagesLeft(), std::vector<std::string>{".stewdesk-partial-pkg_000000000001"});
  // Even a complete-looking record inside it is not offered.
  testsupport::WriteTestFile(fs::path(f.env.OutDir) / ".stewdesk-partial-pkg_000000000001" / "protest.json",
                             R"({"id":"pkg_000000000001"})");
  EXPECT_EQ(listPackages(f.env.OutDir).Dump(false), R"({"packages":null,"package_sizes":{}})");
  EXPECT_EQ(safePkgDir(f.env.OutDir, ".stewdesk-partial-pkg_000000000001").error().message, "package not found");
  held.Open();
  const Reply& r = held.Join();
  ASSERT_EQ(r.Status, 200) << r.Body.Dump(false);
  EXPECT_EQ(f.packagesLeft(), std::vector<std::string>{"pkg_000000000001"});
  const fs::path dir = fs::path(f.env.OutDir) / "pkg_000000000001";
  auto onDisk = nlohmann::json::parse(testsupport::ReadTestFile(dir / "manifest.json"));
  for (const auto& m : {f.body(r)["manifest"], onDisk}) {
    ASSERT_FALSE(m["clips"].empty());
    EXPECT_EQ(fs::path(m["mashup_path"].get<std::string>()), (dir / "mashup.mp4").make_preferred());
    EXPECT_TRUE(fs::exists(m["clips"][0]["clip_path"].get<std::string>())) << m.dump();
  }
}

TEST(Render, StoppingTheServerWaitsForTheAbortedRender) {
  RenderFixture f;
  HeldRender held(f);
  EXPECT_TRUE(f.state.AbortAndWait(std::chrono::seconds(10)));
  // By the time the wait returns the simulator is back and the folder gone.
  EXPECT_EQ(f.sim->calls.back(), "Shutdown");
  EXPECT_TRUE(f.packagesLeft().empty());
  held.Join();
  EXPECT_TRUE(f.state.AbortAndWait(std::chrono::milliseconds(1)));  // nothing running
}

// The page that started the render was closed or reloaded: its request's
// connection closed. The render stops as for an abort, and the progress
// the reloaded page reads says why instead of blaming the user. A render
// aborted by the user before it does not count for the next one.
TEST(Render, ADroppedRequestCancelsTheRenderAndSaysThePageWentAway) {
  RenderFixture f;
  {
    HeldRender aborted(f);
    EXPECT_TRUE(f.state.Abort());
    EXPECT_EQ(f.body(aborted.Join())["error"], "Capture aborted by user.");
  }

  HeldRender held(f);
  held.request.Cancel();
  const Reply& r = held.Join();
  const std::string pageGone =
      "The render stopped because the page was closed or reloaded; nothing was kept \u2014 render again";
  EXPECT_EQ(f.body(r)["code"], "render_aborted");
  EXPECT_EQ(f.body(r)["error"], pageGone);
  capture::Progress p = f.state.Snapshot();
  EXPECT_EQ(p.Phase, "aborted");
  EXPECT_EQ(p.Message, pageGone);
  EXPECT_TRUE(p.Cancelled);
  EXPECT_FALSE(p.Active);
  EXPECT_TRUE(f.packagesLeft().empty());
  EXPECT_EQ(f.sim->calls.back(), "Shutdown");
}

TEST(Render, ParsesTheDraftAndTheImportFlag) {
  auto r = parseRenderRequest(R"({"replay_path":"a.rpy","violation_type":"blocking","import_existing":true,"x":1})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Draft.ReplayPath, "a.rpy");
  EXPECT_TRUE(r->ImportExisting);
  for (const char* bad : {"", "[1]", "{\"import_existing\":\"yes\"}", "{\"replay_path\":5}"}) {
    EXPECT_FALSE(parseRenderRequest(bad)) << bad;
  }
}

}  // namespace
}  // namespace stewdesk::localui
