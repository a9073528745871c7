/*
 * Runs ExecuteShotPlan against a fake simulator client and a fake ffmpeg runner, then checks the
 * returned manifest, the files left on disk, the ffmpeg arguments, the progress reports and the
 * order of simulator calls. Fixture ties these together: a test edits its shot list, options or
 * fake answers, calls Run, and reads what the fakes recorded. A hook can fail or cancel a chosen
 * ffmpeg run, which is how cleanup and restoring are tested. The remaining tests call smaller
 * pieces directly: the backend and encoder check, concat list lines and the choice of a camera
 * group.
 */
#include "internal/capture/shot_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "internal/capture/concat_list.h"
#include "internal/capture/display.h"
#include "internal/capture/platform.h"
#include "internal/capture/tools.h"
#include "tools/testsupport/fake_client.h"
#include "tools/testsupport/fake_runner.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::capture {
namespace {

using testsupport::FakeClient;
using testsupport::GoodWindow;

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;

// What ffmpeg leaves at its output (the last argument): a whole file when
// it succeeded, a cut-off one when it was stopped or failed.
void writeOutput(const std::vector<std::string>& args, const std::string& content) {
  testsupport::WriteTestFile(args.back(), content);
}

// A four-second shot at normal speed. It sets no car number and no still positions, so the camera
// is switched by position (CamSwitchPos) and three stills are taken by default; several run counts
// below rely on those three.
protest::ShotSpec shot(std::string name, std::string label, int start, std::string group) {
  protest::ShotSpec s;
  s.Name = std::move(name);
  s.Label = std::move(label);
  s.StartFrame = start;
  s.TargetFrame = start + 120;
  s.DurationSec = 4;
  s.CameraGroup = std::move(group);
  s.PlaySpeed = 1;
  return s;
}

// The lambdas capture this and opts holds a pointer to runner, so a Fixture must stay where it was
// built: in a copy they would still refer to the first object. Change opts, client or hook after
// construction and before Run.
struct Fixture {
  testsupport::TempDir dir;
  FakeClient client;
  // Records every ffmpeg run, which leaves its output file; hook may fail or
  // cancel a chosen run. A probe (what ffmpeg can do) is answered by
  // probeAnswer, else fails as an absent ffmpeg's would.
  testsupport::FakeProcessRunner runner;
  // Left empty, a run succeeds. Otherwise the returned Status becomes the result of that ffmpeg
  // run.
  std::function<base::Status(const base::CancelToken&, const std::vector<std::string>&)> hook;
  std::optional<std::string> probeAnswer;
  std::vector<Progress> reports;
  ShotPlanOptions opts;

  Fixture() {
    runner.onRun = [this](const base::CancelToken& ctx, const std::string& ff, const std::vector<std::string>& args) {
      EXPECT_EQ(ff, "/opt/ffmpeg");
      base::Status st = hook ? hook(ctx, args) : base::Status();
      // The output is written even when the hook fails, so a test can see whether a cut-off file
      // is cleaned up. A whole file carries the number of runs so far, this one included: the
      // first run leaves "whole 1", which tells which run produced a file.
      writeOutput(args, st ? "whole " + std::to_string(runner.runs.size()) : "cut");
      return st;
    };
    runner.onOutput = [this](const base::CancelToken&, const std::string& ff,
                             const std::vector<std::string>&) -> base::Result<std::string> {
      EXPECT_EQ(ff, "/opt/ffmpeg");
      if (!probeAnswer) return base::Fail("ffmpeg failed (fork/exec /opt/ffmpeg: no such file or directory)");
      return *probeAnswer;
    };
    client.payload.TrackDisplayName = "Demo Ring";
    client.payload.TrackConfigName = "Full";
    client.payload.SubSessionID = 4242;
    // Hiding the interface adds 8 to this state, so the tests expect CamSetState(72) before
    // recording and CamSetState(64) to put it back.
    client.payload.CamCameraState = 64;
    client.payload.CameraGroups = {{1, "Nose"}, {2, "Chase"}, {3, "Far Chase"}, {4, "TV1"}};
    client.rects = {GoodWindow()};
    opts.FFmpegBin = "/opt/ffmpeg";
    opts.CaptureBackend = "gdigrab";
    // With the encoder and the caption font both named, runs succeed although probes fail.
    // ProbesGoThroughTheGivenRunner sets them to auto and empty to bring the probes on.
    opts.Encoder = "libx264";
    opts.FPS = 30;
    opts.SettleDelay = -1ms;
    opts.CaptionFont = "/fonts/f.ttf";
    opts.Runner = &runner;
    opts.OnProgress = [this](const Progress& p) { reports.push_back(p); };
  }

  base::Result<Manifest> Run() { return ExecuteShotPlan(client, dir.str(), opts); }

  // Gives the reports of one phase as "shot:percent" in the order they came, so shot 2 at 28
  // percent becomes "2:28" and the whole course of a phase fits in one expectation.
  std::vector<std::string> Phases(const char* phase) const {
    std::vector<std::string> out;
    for (const auto& p : reports) {
      if (p.Phase == phase) out.push_back(std::to_string(p.CurrentShot) + ":" + std::to_string(p.Percent));
    }
    return out;
  }
};

// Taking the smaller of n and the length keeps the start iterator inside the vector: a list
// shorter than n comes back whole, and n of 0 gives an empty one.
std::vector<std::string> tail(const std::vector<std::string>& v, size_t n) {
  return std::vector<std::string>(v.end() - static_cast<long>(std::min(n, v.size())), v.end());
}

TEST(ExecuteShotPlan, FourShotsEndToEndWithFakes) {
  Fixture f;
  // Shot 3 has no name, label or duration and starts before frame 0. The checks below expect the
  // fallbacks: the name shot_03, a start at frame 0 and a length of 6 seconds.
  auto s3 = shot("", "", -30, "far");
  s3.DurationSec = 0;
  s3.ExtractFramesFrac = {0};
  // No camera group matches this text, so the shot falls back to Chase. Because it skips stills,
  // it adds a single ffmpeg run, the clip itself.
  auto s4 = shot("slow_impact", "Slow Impact", 500, "nothing like it");
  s4.PlaySpeed = 4;
  s4.SlowMotion = true;
  s4.SkipSnapshots = true;
  auto s1 = shot("focal_chase", "Accused Chase", 300, "chase");
  s1.CarNumber = "07";
  s1.CarIdx = 3;
  s1.CaptionLines = {"Unsafe Rejoin", "Lap 3"};
  f.opts.ShotList.Shots = {s1, shot("tv view", "", 310, "TV1"), s3, s4};

  auto m = f.Run();
  ASSERT_TRUE(m.has_value()) << m.error().message;

  // Recording starts at 10 percent and the four shots share 75, a step of 18.75 cut to whole
  // numbers: 10, 28.75, 47.5 and 66.25. Changing the number of shots moves these values.
  EXPECT_THAT(f.Phases("recording"), ElementsAre("1:10", "2:28", "3:47", "4:66"));
  EXPECT_THAT(f.Phases("snapshots"), ElementsAre("1:23", "2:42", "3:61"));  // shot 4 skips stills
  ASSERT_GE(f.reports.size(), 2u);
  EXPECT_EQ(f.reports.front(), (Progress{true, "preflight", 0, 4, "", "", 3,
                                         "Checking ffmpeg and Korvane display mode...", false}));
  EXPECT_EQ(f.reports[1], (Progress{true, "recording", 1, 4, "Accused Chase", "Chase", 10,
                                    "Recording angle 1 of 4: Accused Chase (Chase)...", false}));
  EXPECT_EQ(f.reports[2].Message, "Extracting 3 snapshots for angle 1 of 4 (Accused Chase)...");
  EXPECT_EQ(f.reports.back(), (Progress{false, "done", 4, 4, "", "", 100, "Captured 4 angle(s) + mashup.mp4.", false}));
  EXPECT_EQ(f.Phases("mashup"), std::vector<std::string>{"4:90"});

  // Paths under the package folder in the platform's own spelling.
  auto at = [&](const std::string& rel) {
    return (f.dir.path() / std::filesystem::path(rel).make_preferred()).string();
  };
  EXPECT_EQ(m->ClipCount, 4);
  EXPECT_EQ(m->CaptureBackend, "gdigrab");
  EXPECT_EQ(m->MashupPath, at("mashup.mp4"));
  EXPECT_EQ(m->Clips[0].ClipPath, at("clips/clip_01_focal_chase.mp4"));
  EXPECT_EQ(m->Clips[0].CameraGroupName, "Chase");
  // The space in "tv view" becomes an underscore in the file name.
  EXPECT_EQ(m->Clips[1].ClipPath, at("clips/clip_02_tv_view.mp4"));
  EXPECT_EQ(m->Clips[2].Reason, "shot_03");
  EXPECT_EQ(m->Clips[2].ClipPath, at("clips/clip_03_shot_03.mp4"));
  EXPECT_EQ(m->Clips[2].CameraGroupName, "Far Chase");  // "far" by containment
  EXPECT_EQ(m->Clips[2].StartFrame, 0);
  EXPECT_EQ(m->Clips[2].DurationSec, 6);
  EXPECT_EQ(m->Clips[3].CameraGroupName, "Chase");  // fallback
  EXPECT_TRUE(m->Clips[3].Screenshots.empty());
  EXPECT_THAT(m->Clips[2].Screenshots, ElementsAre(at("screenshots/shot_03_shot_03_1.jpg")));

  // 4 clips, 3 + 3 + 1 stills, 1 join.
  ASSERT_EQ(f.runner.runs.size(), 12u);
  // Runs go shot by shot: clip 1 is run 0 with stills 1 to 3, clip 2 is run 4 with stills 5 to 7,
  // clip 3 is run 8 with its still at 9, clip 4 is run 10 and the join is run 11. A different
  // number of stills shifts the later indexes.
  const auto& clip3 = f.runner.runs[8];
  EXPECT_THAT(clip3, testing::Contains("6.00"));
  // ffmpeg writes under a partial name that starts with a dot, while the manifest gives the plain
  // one, so a file with a clip's name is a finished clip.
  EXPECT_EQ(f.runner.runs[8].back(), at("clips/.clip_03_shot_03.partial.mp4"));
  // A fraction of 0 seeks to 0.10 seconds, not to the very start. The input is the clip's final
  // name, so the clip has to be renamed before its stills are taken.
  EXPECT_EQ(f.runner.runs[9], (std::vector<std::string>{"-y", "-hide_banner", "-loglevel", "error", "-ss", "0.10",
                                                          "-i", at("clips/clip_03_shot_03.mp4"), "-frames:v", "1",
                                                          "-vf", "scale='min(1280,iw)':-2", "-q:v", "3",
                                                          at("screenshots/.shot_03_shot_03_1.partial.jpg")}));
  EXPECT_THAT(f.runner.runs[0], testing::Contains(HasSubstr("text='Unsafe Rejoin'")));
  // Index 5 is the value after -ss, as in the full argument list above.
  EXPECT_EQ(f.runner.runs[1][5], "1.00");  // 0.25 of 4 seconds
  EXPECT_EQ(f.runner.runs.back(),
            (std::vector<std::string>{"-y", "-hide_banner", "-loglevel", "error", "-f", "concat", "-safe", "0", "-i",
                                      at("concat.txt"), "-c", "copy", "-movflags", "+faststart", at(".mashup.partial.mp4")}));
  EXPECT_EQ(testsupport::ReadTestFile(f.dir / "mashup.mp4"), "whole 12");
  // The entries are relative because ffmpeg resolves them against the folder that holds
  // concat.txt.
  EXPECT_EQ(testsupport::ReadTestFile(f.dir / "concat.txt"),
            "file 'clips/clip_01_focal_chase.mp4'\nfile 'clips/clip_02_tv_view.mp4'\n"
            "file 'clips/clip_03_shot_03.mp4'\nfile 'clips/clip_04_slow_impact.mp4'\n");

  auto written = ParseManifest(testsupport::ReadTestFile(f.dir / "manifest.json"));
  ASSERT_TRUE(written.has_value()) << written.error().message;
  // Comparing the serialized forms checks the file against the returned manifest without needing
  // an equality operator on Manifest.
  EXPECT_EQ(base::MarshalForFile(ToJson(*written)), base::MarshalForFile(ToJson(*m)));
  // Shot 4 is the one without stills, and its empty list is written as null, not as an empty
  // array.
  EXPECT_THAT(testsupport::ReadTestFile(f.dir / "manifest.json"),
              HasSubstr("\"screenshots\": null,\n      \"duration_sec\": 4\n"));
  EXPECT_TRUE(std::filesystem::is_directory(f.dir / "screenshots"));

  // The simulator saw: checks, front and topmost, interface hidden, then
  // per shot pause, seek, camera, speed, topmost again, pause; at the end
  // pause, interface back, topmost off.
  const auto& c = f.client.calls;
  // Six calls of setup come first, then six for a shot, so shot 1 fills positions 6 to 11 and shot
  // 2 positions 12 to 17. A car number selects the camera with CamSwitchNum, and it travels as
  // text: "07" keeps its leading zero.
  EXPECT_THAT(std::vector<std::string>(c.begin(), c.begin() + 12),
              ElementsAre("Inspect", "SimWindowRect", "BringSimToFront", "SetSimTopmost(on)", "SimWindowRect",
                          "CamSetState(72)", "ReplaySetPlaySpeed(0)", "ReplaySetPlayPosition(0,300)",
                          "CamSwitchNum(07,2,0)", "ReplaySetPlaySpeed(1)", "SetSimTopmost(on)",
                          "ReplaySetPlaySpeed(0)"));
  EXPECT_THAT(std::vector<std::string>(c.begin() + 12, c.begin() + 18),
              ElementsAre("ReplaySetPlaySpeed(0)", "ReplaySetPlayPosition(0,310)", "CamSwitchPos(0,4,0)",
                          "ReplaySetPlaySpeed(1)", "SetSimTopmost(on)", "ReplaySetPlaySpeed(0)"));
  EXPECT_THAT(c, testing::Contains("ReplaySetPlaySpeed(4,slow)"));
  EXPECT_THAT(tail(c, 3), ElementsAre("ReplaySetPlaySpeed(0)", "CamSetState(64)", "SetSimTopmost(off)"));
}

TEST(ExecuteShotPlan, AbortDuringThirdClipRestoresTheSimulator) {
  Fixture f;
  f.opts.ShotList.Shots = {shot("a", "A", 0, "Chase"), shot("b", "B", 60, "Chase"), shot("c", "C", 120, "TV1")};
  base::CancelToken ctx;
  // Copies of a token share one state, so cancelling ctx below reaches the run through
  // opts.Context.
  f.opts.Context = ctx;
  f.hook = [&](const base::CancelToken& runCtx, const std::vector<std::string>& args) -> base::Status {
    // The partial name contains "clip_03_" as well, so this lets the first two clips and their
    // stills succeed and stops in the third clip.
    if (args.back().find("clip_03_") == std::string::npos) return {};
    ctx.Cancel();  // the user aborts while the third clip records
    return std::unexpected(*runCtx.Err());
  };
  auto m = f.Run();
  ASSERT_FALSE(m.has_value());
  EXPECT_NE(base::As<base::Cancelled>(m.error()), nullptr);
  // The abort is reported at the percentage its shot began with: the third of three starts at 10
  // plus two steps of 25, which is 60.
  EXPECT_EQ(f.reports.back(), (Progress{false, "aborted", 3, 3, "C", "TV1", 60, "Capture aborted by user.", true}));
  EXPECT_THAT(tail(f.client.calls, 3), ElementsAre("ReplaySetPlaySpeed(0)", "CamSetState(64)", "SetSimTopmost(off)"));
  // Two clips are finished by now, but a manifest is written only for a complete capture.
  EXPECT_FALSE(std::filesystem::exists(f.dir / "manifest.json"));
}

// Every file under the folder with its content, by relative path.
std::map<std::string, std::string> filesIn(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    // Folders are left out, so a leftover empty one must be checked for separately. generic_string
    // gives forward slashes on Windows too, which the literal keys in the tests rely on.
    if (e.is_regular_file()) out[e.path().lexically_relative(dir).generic_string()] = testsupport::ReadTestFile(e.path());
  }
  return out;
}

// A clip that ffmpeg did not finish never takes a clip's name, and an
// earlier package in the folder is replaced only by a whole new one.
TEST(ExecuteShotPlan, UnfinishedClipsNeverTakeAClipsName) {
  const std::map<std::string, std::string> earlier = {
      {"clips/clip_01_a.mp4", "old 1"}, {"clips/clip_02_b.mp4", "old 2"}, {"concat.txt", "old list"},
      {"manifest.json", "old manifest"}, {"mashup.mp4", "old mashup"}, {"screenshots/shot_01_a_1.jpg", "old still"}};
  enum Stop { kNone, kCancel, kFail };
  struct Case {
    const char* name;
    bool earlierPackage;
    Stop secondClip;
    const char* wantError;  // empty: success
    std::map<std::string, std::string> wantFiles;
    // Part of the output name at which the hook stops the run. Rows that leave it out stop in clip
    // 2.
    const char* stopIn = "clip_02_";
  };
  const std::string newList = "file 'clips/clip_01_a.mp4'\nfile 'clips/clip_02_b.mp4'\n";
  // The numbers follow the run order with one still for each shot: clip 1, still 1, clip 2, still
  // 2, join. A complete run therefore leaves "whole 3" in clip 2 and "whole 5" in the mashup. A
  // stop in clip 2 keeps "whole 1" and "whole 2" in a fresh folder, while an earlier package keeps
  // its old contents and the new clip 1 is dropped.
  const Case cases[] = {
      {"fresh folder, cancelled in clip 2", false, kCancel, "capture cancelled: 1 of 2 clips kept",
       {{"clips/clip_01_a.mp4", "whole 1"}, {"screenshots/shot_01_a_1.jpg", "whole 2"}}},
      {"fresh folder, ffmpeg fails in clip 2", false, kFail, "ffmpeg failed (exit status 1): boom",
       {{"clips/clip_01_a.mp4", "whole 1"}, {"screenshots/shot_01_a_1.jpg", "whole 2"}}},
      // Nothing kept: not even the folders it made.
      {"fresh folder, ffmpeg fails in clip 1", false, kFail, "ffmpeg failed (exit status 1): boom", {}, "clip_01_"},
      {"earlier package, cancelled in clip 2", true, kCancel, "", earlier},
      {"earlier package, ffmpeg fails in clip 2", true, kFail, "ffmpeg failed (exit status 1): boom", earlier},
      {"earlier package, complete run", true, kNone, "",
       {{"clips/clip_01_a.mp4", "whole 1"}, {"clips/clip_02_b.mp4", "whole 3"}, {"concat.txt", newList},
        {"mashup.mp4", "whole 5"}, {"screenshots/shot_01_a_1.jpg", "whole 2"},
        {"screenshots/shot_02_b_1.jpg", "whole 4"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.earlierPackage) {
      for (const auto& [rel, content] : earlier) testsupport::WriteTestFile(f.dir / rel, content);
    }
    f.opts.ShotList.Shots = {shot("a", "A", 0, "Chase"), shot("b", "B", 60, "Chase")};
    for (auto& s : f.opts.ShotList.Shots) s.ExtractFramesFrac = {0.5};
    base::CancelToken ctx;
    f.opts.Context = ctx;
    f.hook = [&](const base::CancelToken& runCtx, const std::vector<std::string>& args) -> base::Status {
      if (args.back().find(c.stopIn) == std::string::npos || c.secondClip == kNone) return {};
      if (c.secondClip == kFail) return base::Fail("ffmpeg failed (exit status 1): boom");
      ctx.Cancel();
      return std::unexpected(*runCtx.Err());
    };
    auto m = f.Run();

    std::string wantError = c.wantError;
    // This message names the temporary folder, which is known only now, so the table leaves it
    // empty. It must be filled in before the check below, which would otherwise take the row for a
    // success.
    if (c.earlierPackage && c.secondClip == kCancel) {
      wantError = "capture cancelled: 0 of 2 clips kept; the earlier package in " + f.dir.str() + " is unchanged";
    }
    if (wantError.empty()) {
      ASSERT_TRUE(m.has_value()) << m.error().message;
      auto files = filesIn(f.dir.path());
      EXPECT_EQ(files.count("manifest.json"), 1u);
      // The manifest holds paths inside the temporary folder, so its content differs from run to
      // run; its presence is checked and the rest compared exactly.
      files.erase("manifest.json");
      EXPECT_EQ(files, c.wantFiles);
      continue;
    }
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error().message, wantError);
    // Compared both ways: a cancelled run must carry the Cancelled kind, and a failed ffmpeg must
    // not, or callers would report a failure as the user's abort.
    EXPECT_EQ(base::As<base::Cancelled>(m.error()) != nullptr, c.secondClip == kCancel);
    EXPECT_EQ(filesIn(f.dir.path()), c.wantFiles);  // no partial file left either
    EXPECT_EQ(std::filesystem::exists(f.dir / "clips"), !c.wantFiles.empty());
  }
}

TEST(CheckBackendAndEncoder, RefusesUnknownNames) {
  // Empty names are accepted for both, as is "auto" for the encoder.
  EXPECT_TRUE(CheckBackendAndEncoder("", ""));
  EXPECT_TRUE(CheckBackendAndEncoder("gdigrab", "auto"));
  EXPECT_TRUE(CheckBackendAndEncoder("ddagrab", "libx264"));
  // x11grab is offered where it is the default backend; on Windows it is
  // refused by name like any unknown one.
  const bool x11 = DefaultCaptureBackend() == "x11grab";
  const std::string expected = x11 ? "(expected x11grab, ddagrab or gdigrab)" : "(expected ddagrab or gdigrab)";
  EXPECT_EQ(CheckBackendAndEncoder("foo", "auto").error().message, "unknown capture backend \"foo\" " + expected);
  // Paired with a known encoder, so the outcome depends on the backend name alone.
  auto x11grab = CheckBackendAndEncoder("x11grab", "h264_nvenc");
  EXPECT_EQ(x11grab.has_value(), x11);
  // error() may be read only from a result that failed, which x11grab does only where it is not
  // the default.
  if (!x11) {
    EXPECT_EQ(x11grab.error().message, "unknown capture backend \"x11grab\" " + expected);
  }
  EXPECT_EQ(CheckBackendAndEncoder("gdigrab", "foo").error().message,
            "unknown encoder \"foo\" (expected auto, h264_nvenc or libx264)");

  // ExecuteShotPlan refuses them before it touches the simulator.
  Fixture f;
  f.opts.ShotList.Shots = {shot("a", "A", 0, "Chase")};
  f.opts.Encoder = "libx265";
  auto m = f.Run();
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error().message, "unknown encoder \"libx265\" (expected auto, h264_nvenc or libx264)");
  EXPECT_TRUE(f.client.calls.empty());
}

TEST(ExecuteShotPlan, CancelDuringAWaitEndsItAtOnce) {
  Fixture f;
  f.opts.ShotList.Shots = {shot("a", "A", 0, "Chase")};
  // A wait that ignored the token would hold the test for an hour. The 50 ms below give Run time
  // to pass its first checks and enter that wait.
  f.opts.SettleDelay = 1h;
  base::CancelToken ctx;
  f.opts.Context = ctx;
  std::thread canceller([ctx] {
    std::this_thread::sleep_for(50ms);
    ctx.Cancel();
  });
  auto m = f.Run();
  // Join before the assertions: a failing ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the program.
  canceller.join();
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error().message, "capture cancelled: 0 of 1 clips kept");
  // Cancelled in the first wait, after the window went topmost and before
  // the interface was hidden.
  EXPECT_EQ(f.reports.back(), (Progress{false, "aborted", 0, 1, "", "", 5, "Capture aborted by user.", true}));
  EXPECT_EQ(f.client.calls.back(), "SetSimTopmost(off)");
  // Only what was changed is restored. The camera state was still the user's own, so it is not
  // written at all.
  EXPECT_THAT(f.client.calls, testing::Not(testing::Contains(HasSubstr("CamSetState"))));
}

TEST(ExecuteShotPlan, FailuresAndWhatIsRestored) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> setup;
    const char* wantError;
    // The expected end of the call log, which shows how far restoring has to go: nothing before
    // the window goes topmost, topmost off after that, and also a pause and the old camera state
    // once the interface was hidden.
    std::vector<std::string> wantLastCalls;
  };
  kvsdk::WindowRect minimized = GoodWindow();
  minimized.IsIconic = true;
  const Case cases[] = {
      {"no shots", [](Fixture& f) { f.opts.ShotList.Shots.clear(); }, "shot list contains no shots", {}},
      {"simulator gone",
       [](Fixture& f) { f.client.inspectResult = base::Fail("kvsdk not started"); },
       "kvsdk not started", {"Inspect"}},
      {"no camera groups", [](Fixture& f) { f.client.payload.CameraGroups.clear(); },
       "no camera groups found in Korvane CameraInfo", {"Inspect"}},
      {"still minimized after restoring",
       [minimized](Fixture& f) { f.client.rects = {minimized}; },
       "capture refused (Minimized): Korvane remained minimized after attempting to restore it. Restore Korvane onto a "
       "visible monitor in Borderless Windowed or Windowed mode and try again.",
       {"SimWindowRect", "SetSimTopmost(off)"}},
      {"seek fails",
       [](Fixture& f) { f.client.seekResult = base::Fail("KVSDK_BROADCASTMSG not registered"); },
       "KVSDK_BROADCASTMSG not registered",
       {"ReplaySetPlayPosition(0,0)", "ReplaySetPlaySpeed(0)", "CamSetState(64)", "SetSimTopmost(off)"}},
      {"ffmpeg fails",
       [](Fixture& f) {
         f.hook = [](const base::CancelToken&, const std::vector<std::string>&) -> base::Status {
           return base::Fail("ffmpeg failed (exit status 1): boom");
         };
       },
       "ffmpeg failed (exit status 1): boom",
       {"SetSimTopmost(on)", "ReplaySetPlaySpeed(0)", "CamSetState(64)", "SetSimTopmost(off)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.opts.ShotList.Shots = {shot("a", "A", 0, "Chase")};
    // Runs after the default shot list is set, so that a case can clear or replace it.
    c.setup(f);
    auto m = f.Run();
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error().message, c.wantError);
    EXPECT_EQ(base::As<base::Cancelled>(m.error()), nullptr);
    EXPECT_EQ(tail(f.client.calls, c.wantLastCalls.size()), c.wantLastCalls);
    // At most one expected call means the run ended before it touched the window, so no topmost
    // call, on or off, may appear.
    if (c.wantLastCalls.size() <= 1) {
      EXPECT_THAT(f.client.calls, testing::Not(testing::Contains(HasSubstr("SetSimTopmost"))));
    }
  }
}

TEST(ExecuteShotPlan, RunnerChoiceAndEarlyCancel) {
  Fixture f;
  f.opts.ShotList.Shots = {shot("a", "A", 0, "Chase")};
  ASSERT_TRUE(f.Run().has_value());
  EXPECT_EQ(f.runner.runs.size(), 5u);  // the given runner ran clip, three stills, join

  Fixture g;
  g.opts.ShotList.Shots = {shot("a", "A", 0, "Chase")};
  base::CancelToken ctx;
  // Cancelled before Run starts: the abort is then the sole report, without a preflight one, and
  // the simulator is not called.
  ctx.Cancel();
  g.opts.Context = ctx;
  auto m = g.Run();
  ASSERT_FALSE(m.has_value());
  EXPECT_NE(base::As<base::Cancelled>(m.error()), nullptr);
  EXPECT_EQ(g.reports, (std::vector<Progress>{{false, "aborted", 0, 1, "", "", 0, "Capture aborted by user.", true}}));
  EXPECT_TRUE(g.client.calls.empty());
}

TEST(ExecuteShotPlan, ProbesGoThroughTheGivenRunner) {
  // The font lookup is cached across runs. A result left by an earlier test would save the
  // -filters probe and break the count of three, and the one found here must not reach later
  // tests, hence the second reset at the end.
  resetCaptionFontCache();
  Fixture f;
  f.opts.ShotList.Shots = {shot("a", "A", 0, "Chase")};
  f.opts.Encoder = "auto";
  f.opts.CaptionFont = "";
  // One text answers all the probes: the h264_nvenc line serves the encoder list and the drawtext
  // line the filter list.
  f.probeAnswer = " V....D h264_nvenc NVIDIA NVENC\n T.C drawtext V->V\n";
  ASSERT_TRUE(f.Run().has_value());
  ASSERT_EQ(f.runner.probes.size(), 3u);  // filters, encoders, a test encode
  EXPECT_THAT(f.runner.probes[0], ElementsAre("-hide_banner", "-filters"));
  EXPECT_THAT(f.runner.probes[1], ElementsAre("-hide_banner", "-encoders"));
  EXPECT_THAT(f.runner.runs[0], testing::Contains("h264_nvenc"));  // the clip used what the probes found
  resetCaptionFontCache();
}

TEST(ExecuteShotPlan, CropFollowsTheWindow) {
  Fixture f;
  f.opts.ShotList.Shots = {shot("a", "A", 0, "Chase"), shot("b", "B", 0, "Chase")};
  f.opts.Crop = true;
  f.opts.SkipDisplayCheck = true;
  kvsdk::WindowRect moved = GoodWindow();
  moved.X = 300;
  kvsdk::WindowRect tiny = GoodWindow();
  tiny.Width = 200;
  // The rectangles are met in this order: the good ones before recording, the moved one by clip 1
  // and the tiny one by clip 2.
  f.client.rects = {GoodWindow(), GoodWindow(), moved, tiny};
  ASSERT_TRUE(f.Run().has_value());
  // Returns the argument that follows -offset_x, or "none" when the run was given no offset.
  auto offset = [](const std::vector<std::string>& args) {
    auto it = std::find(args.begin(), args.end(), "-offset_x");
    return it == args.end() ? std::string("none") : *(it + 1);
  };
  EXPECT_EQ(offset(f.runner.runs[0]), "300");
  // Run 4 is clip 2, after clip 1 and its three default stills.
  EXPECT_EQ(offset(f.runner.runs[4]), "300");  // a tiny rectangle leaves the held one

  Fixture g;
  g.opts.ShotList.Shots = {shot("a", "A", 0, "Chase")};
  ASSERT_TRUE(g.Run().has_value());
  EXPECT_EQ(offset(g.runner.runs[0]), "none");  // without crop: the whole desktop
}

TEST(ConcatList, LinesCannotBreakOutOfTheirQuotes) {
  EXPECT_EQ(concatListLine("out/pkg", "out/pkg/clips/clip_01_a.mp4"), "file 'clips/clip_01_a.mp4'");
  // Inside single quotes a quote cannot be escaped, so the line closes them, adds an escaped quote
  // and opens them again. The folder's "./" and trailing slash do not keep the path from becoming
  // relative.
  EXPECT_EQ(concatListLine("./out/pkg/", "out/pkg/clips/it's.mp4"), "file 'clips/it'\\''s.mp4'");
  // With an absolute folder and a relative clip, the line carries the clip's absolute path.
  EXPECT_EQ(concatListLine("/pkgs/p1", "clips/c.mp4"),
            "file '" + (std::filesystem::current_path() / "clips/c.mp4").generic_string() + "'");
}

TEST(ResolveCameraGroup, Choices) {
  const std::vector<kvsdk::CameraGroup> groups = {{1, "Nose"}, {2, "Far Chase"}, {3, "Chase"}, {4, "Cockpit"}};
  struct Case {
    const char* requested;
    int want;
  };
  // Far Chase stands before Chase, so " CHASE " giving 3 shows that an exact match, trimmed and
  // without regard to case, wins over an earlier name that merely contains it. "far" and "ose"
  // match by containment, an empty request takes the first group, and "blimp", which matches
  // nothing, falls back to Chase.
  const Case cases[] = {{" CHASE ", 3}, {"far", 2}, {"", 1}, {"blimp", 3}, {"ose", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    EXPECT_EQ(ResolveCameraGroup(groups, c.requested)->GroupNum, c.want);
  }
  // Without a Chase group the fallback is TV1, in any case of letters, and without that the first
  // group in the list.
  EXPECT_EQ(ResolveCameraGroup({{7, "Blimp"}, {8, "tv1"}}, "gyro")->GroupNum, 8);
  EXPECT_EQ(ResolveCameraGroup({{7, "Blimp"}, {9, "Scenic"}}, "gyro")->GroupNum, 7);
  EXPECT_EQ(ResolveCameraGroup({}, "Chase").error().message, "no camera groups available");
}

}  // namespace
}  // namespace stewdesk::capture
