#include "tools/testsupport/capture_e2e.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "tools/kvsim/frame_band.h"
#include "tools/testsupport/console_run.h"
#include "tools/testsupport/sim_log.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::testsupport {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HasSubstr;

base::Status WriteShortShotList(const fs::path& dir, const std::string& rpywriter, const ProgramUnderTest& stewdesk,
                                double clipSeconds, int planTimeoutSeconds) {
  auto w = RunProcess({rpywriter, "--out", (dir / "demo.rpy").string(), "--demo"});
  auto p = RunProcess(stewdesk.Command({"plan", "--replay", stewdesk.PathFor(dir / "demo.rpy"), "--out",
                                        stewdesk.PathFor(dir / "plan")}),
                      {.timeoutSeconds = planTimeoutSeconds});
  if (w.status != 0 || p.status != 0) return base::Fail("rpywriter: " + w.err + " plan: " + p.err);
  // Short clips; and every shot five seconds before the previous one, so
  // a seek the stand-in missed shows in the stills.
  json list = json::parse(ReadTestFile(dir / "plan" / "shot_list.json"));
  int earlier = 0;
  for (auto& s : list["shots"]) {
    s["duration_sec"] = clipSeconds;
    s["start_frame"] = s["start_frame"].get<int>() - earlier;
    earlier += 300;
  }
  WriteTestFile(dir / "short_shot_list.json", list.dump(2));
  return {};
}

base::Result<std::unique_ptr<kvsim::KvsimProcess>> StartStandIn(const ProgramUnderTest& kvsim,
                                                                 const StandInOptions& opts) {
  std::vector<std::string> args = {"-rpy", kvsim.PathFor(opts.replay), "-width", std::to_string(opts.width),
                                   "-height", std::to_string(opts.height)};
  args.insert(args.end(), opts.moreArgs.begin(), opts.moreArgs.end());
  args.insert(args.end(), {"-log", kvsim.PathFor(opts.log)});
  std::vector<std::string> argv = kvsim.Command(args);
  const std::string binary = argv.front();
  argv.erase(argv.begin());
  return kvsim::KvsimProcess::Start({binary, argv, opts.env});
}

namespace {

// The stills of one shot: its car and camera, at frames the shot covers:
// never before the still's offset in the clip, and no later than the
// offset plus the start-up lag of recording.
void expectStillsOfShot(const json& shot, const json& clip, const fs::path& scratch, const RecordingChecks& c) {
  const json& fracs = shot["extract_frames_frac"];
  ASSERT_EQ(clip["screenshots"].size(), fracs.size());
  for (size_t k = 0; k < fracs.size(); ++k) {
    SCOPED_TRACE("still " + std::to_string(k + 1));
    auto rgb = ReadStillRGB(c.program.PathFrom(clip["screenshots"][k].get<std::string>()), scratch, c.width, c.height);
    ASSERT_TRUE(rgb) << rgb.error().message;
    auto band = kvsim::DecodeFrameBand(reinterpret_cast<const uint8_t*>(rgb->data()), c.width, c.height, c.width * 3);
    ASSERT_TRUE(band) << band.error().message;
    const double offset = std::max(0.1, fracs[k].get<double>() * c.clipSeconds);
    const int start = shot["start_frame"];
    EXPECT_GE(band->frame, start + std::lround(offset * 60));
    EXPECT_LE(band->frame, start + std::lround((offset + c.stillLagSeconds) * 60));
    EXPECT_EQ(band->carIdx, shot["car_idx"].get<int>());
    EXPECT_EQ(band->camGroup, clip["camera_group_num"].get<int>());
    if (c.moreStillChecks) c.moreStillChecks(*rgb);
  }
}

void expectEveryShotRecorded(const ProcessResult& r, const fs::path& pkg, const json& shots, const fs::path& scratch,
                             const RecordingChecks& c, RecordedPackage& got) {
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // not a terminal: no progress bar
  EXPECT_EQ(r.out, ReadTestFile(pkg / "manifest.json") + "\n");

  got.manifest = json::parse(r.out);
  const json& m = got.manifest;
  ASSERT_EQ(m["clips"].size(), shots.size());
  EXPECT_EQ(m["capture_backend"], c.captureBackend);
  // Debian's ffmpeg lists h264_nvenc, but there is no GPU here.
  EXPECT_EQ(m["encoder"], "libx264");
  EXPECT_EQ(c.program.PathFrom(m["mashup_path"].get<std::string>()).string(), (pkg / "mashup.mp4").string());

  for (size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE("shot " + std::to_string(i + 1));
    const json& shot = shots[i];
    const json& clip = m["clips"][i];
    EXPECT_EQ(clip["reason"], shot["name"]);
    EXPECT_EQ(clip["start_frame"], shot["start_frame"]);
    EXPECT_EQ(clip["car_idx"], shot["car_idx"]);

    // The window's client area, whole, as long as the shot.
    ClipProbe p = ProbeClip(c.program.PathFrom(clip["clip_path"].get<std::string>()), c.countFrames);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_NEAR(p.duration, c.clipSeconds, 0.1);
    if (c.moreClipChecks) c.moreClipChecks(shot, clip, p);
    expectStillsOfShot(shot, clip, scratch, c);
    if (testing::Test::HasFatalFailure()) return;
  }
  got.mashup = ProbeClip(pkg / "mashup.mp4", c.countFrames);
  EXPECT_NEAR(got.mashup.duration, c.clipSeconds * shots.size(), 0.3);
}

}  // namespace

RecordedPackage ExpectEveryShotRecorded(const ProcessResult& r, const fs::path& pkg, const json& shots,
                                        const fs::path& scratch, const RecordingChecks& c) {
  RecordedPackage got;
  expectEveryShotRecorded(r, pkg, shots, scratch, c, got);
  return got;
}

InterruptedRun InterruptInTheSecondShot(const std::vector<std::string>& argv,
                                        const std::map<std::string, std::string>& env, const fs::path& outFile,
                                        const fs::path& simLog, int timeoutMs) {
  ConsoleRun run;
  run.Start(argv, env, outFile);
  // The second shot is playing once the stand-in saw its second "play at
  // speed 1"; ffmpeg is recording soon after.
  InterruptedRun got;
  got.reachedSecondShot = kvsim::WaitFor([&] { return PlaysAtSpeedOne(simLog) >= 2; }, timeoutMs);
  if (got.reachedSecondShot) std::this_thread::sleep_for(std::chrono::milliseconds(600));
  ::kill(run.pid, SIGINT);
  got.status = run.Wait();
  got.terminal = run.terminal;
  return got;
}

ClipProbe ExpectCancelledKeepingTheFirstClip(const std::string& screen, const fs::path& outFile, const fs::path& pkg,
                                             const json& shots, double clipSeconds, bool countFrames) {
  EXPECT_THAT(screen, HasSubstr("Recording angle 2 of"));
  EXPECT_THAT(screen, HasSubstr("Capture aborted by user."));
  EXPECT_THAT(screen, HasSubstr("ERROR: capture cancelled: 1 of " + std::to_string(shots.size()) + " clips kept"));
  EXPECT_EQ(ReadTestFile(outFile), "");

  // Clip 1 whole; of the clip ffmpeg was stopped in, nothing at all.
  const std::string first = "clip_01_" + shots[0]["name"].get<std::string>() + ".mp4";
  ClipProbe kept = ProbeClip(pkg / "clips" / first, countFrames);
  EXPECT_NEAR(kept.duration, clipSeconds, 0.1);
  EXPECT_EQ(EntryNames(pkg / "clips"), std::vector<std::string>{first});
  EXPECT_FALSE(fs::exists(pkg / "manifest.json"));
  EXPECT_FALSE(fs::exists(pkg / "mashup.mp4"));
  return kept;
}

void ExpectSimulatorRestored(const std::vector<json>& commands) {
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[commands.size() - 2]["cmd"], "replay_set_play_speed");
  EXPECT_EQ(commands[commands.size() - 2]["speed"], 0);
  EXPECT_EQ(commands.back()["cmd"], "cam_set_state");
  EXPECT_EQ(commands.back()["state"], 0);
}

}  // namespace stewdesk::testsupport
