// capture end to end: a generated replay, `plan`, then `capture` of the
// stand-in simulator on a private Xvfb display with Debian's ffmpeg; and an
// interrupt in the middle of a run. Clips are cut to 1.5 s to keep it short.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "tools/testsupport/cli_test_env.h"
#include "cmd/stewdesk/progress_bar.h"
#include "tools/kvsim/frame_band.h"
#include "tools/kvsim/harness.h"
#include "tools/testsupport/process.h"
#include "tools/testsupport/tempdir.h"

extern char** environ;

namespace stewdesk::cmd {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HasSubstr;
using testsupport::RunProcess;

constexpr double kClipSeconds = 1.5;
constexpr int kWidth = 640, kHeight = 360;

std::string tool(const std::string& name) { return std::string(STEWDESK_TOOLS_DIR) + "/" + name; }

std::vector<json> readJsonLines(const fs::path& p) {
  std::vector<json> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(json::parse(line));
  }
  return out;
}

// ffprobe's view of the first video stream and the container.
struct Probe {
  int width = 0, height = 0;
  double duration = 0;
  std::string frameRate;  // as ffprobe writes it, "60/1"
};
Probe probe(const fs::path& file) {
  auto r = RunProcess({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                       "stream=width,height,r_frame_rate:format=duration", "-of", "json", file.string()});
  Probe p;
  if (r.status != 0) return p;
  json j = json::parse(r.out);
  p.width = j["streams"][0].value("width", 0);
  p.height = j["streams"][0].value("height", 0);
  p.frameRate = j["streams"][0].value("r_frame_rate", "");
  p.duration = std::stod(j["format"].value("duration", "0"));
  return p;
}

// The frame band of a still, read back through ffmpeg as raw RGB.
base::Result<kvsim::BandValue> bandOf(const fs::path& still, const fs::path& scratch) {
  auto r = RunProcess({"/usr/bin/ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-i", still.string(), "-f",
                       "rawvideo", "-pix_fmt", "rgb24", scratch.string()});
  if (r.status != 0) return base::Fail("ffmpeg: " + r.err);
  std::string rgb = testsupport::ReadTestFile(scratch);
  if (rgb.size() != size_t(kWidth) * kHeight * 3) return base::Fail("unexpected still size");
  return kvsim::DecodeFrameBand(reinterpret_cast<const uint8_t*>(rgb.data()), kWidth, kHeight, kWidth * 3);
}

// The replay, its plan and the display are made once for the suite.
class CaptureEndToEnd : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared_ = new testsupport::TempDir("stewdesk-capture");
    auto x = kvsim::XvfbServer::Start();
    if (!x) {
      setupError_ = x.error().message;
      return;
    }
    xvfb_ = x->release();
    const fs::path dir = shared_->path();
    auto w = RunProcess({tool("rpywriter"), "--out", (dir / "demo.rpy").string(), "--demo"});
    auto p = RunProcess({STEWDESK_BINARY, "plan", "--replay", (dir / "demo.rpy").string(), "--out",
                         (dir / "plan").string()});
    if (w.status != 0 || p.status != 0) {
      setupError_ = "rpywriter: " + w.err + " plan: " + p.err;
      return;
    }
    // Short clips; and every shot five seconds before the previous one, so
    // a seek the stand-in missed shows in the stills.
    json list = json::parse(testsupport::ReadTestFile(dir / "plan" / "shot_list.json"));
    int earlier = 0;
    for (auto& s : list["shots"]) {
      s["duration_sec"] = kClipSeconds;
      s["start_frame"] = s["start_frame"].get<int>() - earlier;
      earlier += 300;
    }
    testsupport::WriteTestFile(dir / "short_shot_list.json", list.dump(2));
  }
  static void TearDownTestSuite() {
    delete xvfb_;
    delete shared_;
    xvfb_ = nullptr;
    shared_ = nullptr;
  }

  void SetUp() override {
    ASSERT_EQ(setupError_, "");
    env_ = {{"DISPLAY", xvfb_->Display()},
            {"HOME", (dir_ / "home").string()},
            {"STEWDESK_KVSDK_SHM", (dir_ / "telemetry").string()},
            {"STEWDESK_KVSDK_BROADCAST", (dir_ / "bc").string()}};
    auto sim = kvsim::KvsimProcess::Start(
        {tool("kvsim"),
         {"-rpy", (shared_->path() / "demo.rpy").string(), "-width", std::to_string(kWidth), "-height",
          std::to_string(kHeight), "-log", (dir_ / "sim_log.jsonl").string()},
         env_});
    ASSERT_TRUE(sim) << sim.error().message;
    sim_ = std::move(*sim);
  }

  std::vector<std::string> captureArgs() const {
    return {STEWDESK_BINARY, "capture", "--shot-list", (shared_->path() / "short_shot_list.json").string(),
            "--out", (dir_ / "pkg").string()};
  }
  json shotList() const { return json::parse(testsupport::ReadTestFile(shared_->path() / "short_shot_list.json")); }
  std::vector<json> simCommands() const {
    std::vector<json> out;
    for (auto& j : readJsonLines(dir_ / "sim_log.jsonl")) {
      if (j.contains("cmd")) out.push_back(j);
    }
    return out;
  }
  std::vector<std::string> windowEvents() const {
    std::vector<std::string> out;
    for (auto& j : readJsonLines(dir_ / "sim_log.jsonl")) {
      if (j.contains("window")) out.push_back(j["window"].get<std::string>() + " " + j.value("action", "") +
                                              (j.contains("state") ? " " + j["state"].get<std::string>() : ""));
    }
    return out;
  }

  static inline testsupport::TempDir* shared_ = nullptr;
  static inline kvsim::XvfbServer* xvfb_ = nullptr;
  static inline std::string setupError_;
  testsupport::TempDir dir_{"stewdesk-capture-run"};
  std::map<std::string, std::string> env_;
  std::unique_ptr<kvsim::KvsimProcess> sim_;
};

// Camera group names of the stand-in by number.
std::string groupName(int n) {
  const char* names[] = {"", "Nose", "Chase", "Far Chase", "Rear Chase", "Cockpit", "Chopper", "Blimp", "TV1"};
  return n >= 1 && n <= 8 ? names[n] : "";
}

TEST_F(CaptureEndToEnd, RecordsEveryPlannedShot) {
  // An earlier package in the folder: the run records beside it under
  // partial names and replaces it as a whole at the end.
  const fs::path pkg = dir_ / "pkg";
  const std::string firstClip = "clip_01_" + shotList()["shots"][0]["name"].get<std::string>() + ".mp4";
  testsupport::WriteTestFile(pkg / "manifest.json", "earlier manifest");
  testsupport::WriteTestFile(pkg / "mashup.mp4", "earlier mashup");
  testsupport::WriteTestFile(pkg / "clips" / firstClip, "earlier clip");

  auto r = RunProcess(captureArgs(), testsupport::ProcessOptions{.setEnv = env_, .timeoutSeconds = 120});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // not a terminal: no progress bar
  EXPECT_EQ(r.out, testsupport::ReadTestFile(pkg / "manifest.json") + "\n");

  const json shots = shotList()["shots"];
  const json m = json::parse(r.out);
  ASSERT_EQ(m["clips"].size(), shots.size());
  EXPECT_EQ(m["clip_count"], shots.size());
  EXPECT_EQ(m["capture_backend"], "x11grab");
  // Debian's ffmpeg lists h264_nvenc, but there is no GPU here.
  EXPECT_EQ(m["encoder"], "libx264");
  EXPECT_EQ(m["track_display_name"], "Harbour Point\\full circuit");
  EXPECT_EQ(m["mashup_path"], (pkg / "mashup.mp4").string());

  for (size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE("shot " + std::to_string(i + 1));
    const json& shot = shots[i];
    const json& clip = m["clips"][i];
    EXPECT_EQ(clip["reason"], shot["name"]);
    EXPECT_EQ(clip["start_frame"], shot["start_frame"]);
    EXPECT_EQ(clip["car_idx"], shot["car_idx"]);
    EXPECT_EQ(clip["camera_group_name"], shot["camera_group"]);
    EXPECT_EQ(clip["camera_group_name"], groupName(clip["camera_group_num"]));

    Probe p = probe(clip["clip_path"].get<std::string>());
    EXPECT_EQ(p.width, kWidth);
    EXPECT_EQ(p.height, kHeight);
    EXPECT_EQ(p.frameRate, "60/1");  // the default
    EXPECT_EQ(p.width % 2 + p.height % 2, 0);
    EXPECT_NEAR(p.duration, kClipSeconds, 0.1);

    // The stills show the shot's car and camera, at frames the shot covers:
    // never before its offset in the clip, and no later than the offset plus
    // the start-up lag of recording.
    const json& fracs = shot["extract_frames_frac"];
    ASSERT_EQ(clip["screenshots"].size(), fracs.size());
    for (size_t k = 0; k < fracs.size(); ++k) {
      SCOPED_TRACE("still " + std::to_string(k + 1));
      auto band = bandOf(clip["screenshots"][k].get<std::string>(), dir_ / "still.rgb");
      ASSERT_TRUE(band) << band.error().message;
      const double offset = std::max(0.1, fracs[k].get<double>() * kClipSeconds);
      const int start = shot["start_frame"];
      EXPECT_GE(band->frame, start + std::lround(offset * 60));
      EXPECT_LE(band->frame, start + std::lround((offset + 2.5) * 60));
      EXPECT_EQ(band->carIdx, shot["car_idx"].get<int>());
      EXPECT_EQ(band->camGroup, clip["camera_group_num"].get<int>());
    }
  }
  EXPECT_NEAR(probe(pkg / "mashup.mp4").duration, kClipSeconds * shots.size(), 0.3);
  EXPECT_THAT(testsupport::ReadTestFile(pkg / "concat.txt"), testing::StartsWith("file 'clips/" + firstClip + "'\n"));
  for (const auto& e : fs::recursive_directory_iterator(pkg)) {
    EXPECT_EQ(e.path().filename().string().find(".partial"), std::string::npos) << e.path();
  }

  // Interface hidden; per shot pause, seek, camera, play, pause; then pause
  // and the interface back.
  std::vector<std::string> want = {"cam_set_state 8"};
  for (size_t i = 0; i < shots.size(); ++i) {
    want.push_back("replay_set_play_speed 0");
    want.push_back("replay_set_play_position " + std::to_string(shots[i]["start_frame"].get<int>()));
    want.push_back("cam_switch_num car " + std::to_string(shots[i]["car_idx"].get<int>()) + " group " +
                   std::to_string(m["clips"][i]["camera_group_num"].get<int>()));
    want.push_back("replay_set_play_speed 1");
    want.push_back("replay_set_play_speed 0");
  }
  want.push_back("replay_set_play_speed 0");
  want.push_back("cam_set_state 0");
  std::vector<std::string> got;
  for (const json& c : simCommands()) {
    std::string cmd = c["cmd"];
    if (cmd == "cam_set_state") got.push_back(cmd + " " + std::to_string(c["state"].get<int>()));
    else if (cmd == "replay_set_play_speed") got.push_back(cmd + " " + std::to_string(c["speed"].get<int>()));
    else if (cmd == "replay_set_play_position") got.push_back(cmd + " " + std::to_string(c["frame"].get<int>()));
    else if (cmd == "cam_switch_num") {
      got.push_back(cmd + " car " + c["car_idx"].dump() + " group " + std::to_string(c["group"].get<int>()));
    } else got.push_back(cmd);
  }
  EXPECT_EQ(got, want);
  auto win = windowEvents();
  ASSERT_FALSE(win.empty());
  EXPECT_EQ(win.front(), "activate ");
  EXPECT_EQ(win.back(), "wm_state remove _NET_WM_STATE_ABOVE");
}

// Runs the command with standard error on a pseudo terminal (standard
// output into a file), so it shows its progress bar.
struct TerminalRun {
  pid_t pid = -1;
  int master = -1;
  std::string terminal;  // what it wrote to the terminal
  std::thread reader;

  void Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const fs::path& outFile) {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
      std::string kv(*e);
      if (!env.contains(kv.substr(0, kv.find('=')))) envText.push_back(kv);
    }
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> args, envp;
    std::vector<std::string> argvCopy = argv;
    for (auto& a : argvCopy) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 30;
    pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
      ::dup2(out, 1);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    ::close(out);
    reader = std::thread([this] {
      char buf[4096];
      for (;;) {
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) return;  // EIO once the child side is closed
        terminal.append(buf, static_cast<size_t>(n));
      }
    });
  }
  int Wait() {
    int st = 0;
    ::waitpid(pid, &st, 0);
    reader.join();
    ::close(master);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
};

TEST_F(CaptureEndToEnd, InterruptDuringTheSecondClipRestoresTheSimulator) {
  TerminalRun run;
  // A frame rate of 0 or less records at 30 (checked on the kept clip);
  // this one would wrap around to 60 if narrowed to an int unchecked.
  std::vector<std::string> args = captureArgs();
  args.insert(args.end(), {"--fps", "-4294967236"});
  run.Start(args, env_, dir_ / "stdout");
  // The second shot is playing once the stand-in saw its second
  // "play at speed 1"; ffmpeg is recording soon after.
  bool second = kvsim::WaitFor(
      [&] {
        int plays = 0;
        for (const json& c : simCommands()) plays += c["cmd"] == "replay_set_play_speed" && c["speed"] == 1;
        return plays >= 2;
      },
      60000);
  if (second) std::this_thread::sleep_for(std::chrono::milliseconds(600));
  ::kill(run.pid, SIGINT);
  int status = run.Wait();
  ASSERT_TRUE(second) << run.terminal;

  EXPECT_EQ(status, 1) << run.terminal;
  EXPECT_THAT(run.terminal, HasSubstr("Recording angle 2 of"));
  EXPECT_THAT(run.terminal, HasSubstr("Capture aborted by user."));
  const size_t shots = shotList()["shots"].size();
  EXPECT_THAT(run.terminal, HasSubstr("ERROR: capture cancelled: 1 of " + std::to_string(shots) + " clips kept"));
  EXPECT_EQ(testsupport::ReadTestFile(dir_ / "stdout"), "");

  // Clip 1 whole; of the clip ffmpeg was stopped in, nothing at all.
  const fs::path pkg = dir_ / "pkg";
  const std::string first = shotList()["shots"][0]["name"];
  Probe kept = probe(pkg / "clips" / ("clip_01_" + first + ".mp4"));
  EXPECT_NEAR(kept.duration, kClipSeconds, 0.1);
  EXPECT_EQ(kept.frameRate, "30/1");
  EXPECT_TRUE(fs::exists(pkg / "screenshots" / ("shot_01_" + first + "_1.jpg")));
  std::vector<std::string> clips;
  for (const auto& e : fs::directory_iterator(pkg / "clips")) clips.push_back(e.path().filename().string());
  EXPECT_EQ(clips, std::vector<std::string>{"clip_01_" + first + ".mp4"});
  EXPECT_FALSE(fs::exists(pkg / "manifest.json"));
  EXPECT_FALSE(fs::exists(pkg / "mashup.mp4"));

  // Paused, interface back and out of the topmost band.
  auto cmds = simCommands();
  ASSERT_GE(cmds.size(), 2u);
  EXPECT_EQ(cmds[cmds.size() - 2]["cmd"], "replay_set_play_speed");
  EXPECT_EQ(cmds[cmds.size() - 2]["speed"], 0);
  EXPECT_EQ(cmds.back()["cmd"], "cam_set_state");
  EXPECT_EQ(cmds.back()["state"], 0);
  EXPECT_EQ(windowEvents().back(), "wm_state remove _NET_WM_STATE_ABOVE");
}

// A shot list planned from another replay than the one the simulator
// shows is refused before anything is recorded or created.
TEST_F(CaptureEndToEnd, RefusesAShotListOfAnotherReplay) {
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    const char* wantError;
  };
  const Case cases[] = {
      {"other session", [](json& l) { l["session_id"] = 1; },
       "ERROR: the simulator shows another replay than the shot list's: Sim has Session #"},
      {"frames past the end",
       [](json& l) {
         l["session_id"] = 0;
         l["shots"][1]["target_frame"] = 60 * 3600;
       },
       "ERROR: the shot list reaches frame 216000 but the replay the simulator shows ends at frame "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json list = shotList();
    c.change(list);
    const fs::path file = dir_ / "other_shot_list.json";
    testsupport::WriteTestFile(file, list.dump(2));
    auto r = RunProcess({STEWDESK_BINARY, "capture", "--shot-list", file.string(), "--out", (dir_ / "pkg").string()},
                        testsupport::ProcessOptions{.setEnv = env_, .timeoutSeconds = 60});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, testing::StartsWith(c.wantError));
    EXPECT_FALSE(fs::exists(dir_ / "pkg"));
  }
  EXPECT_TRUE(simCommands().empty());
}

TEST(CaptureCommand, RequiredFlagsAndBadShotLists) {
  CliEnv env;
  auto missing = env.Run({"capture", "--out", "x"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "ERROR: --shot-list and --out are required\n");

  testsupport::TempDir dir;
  auto nofile = env.Run({"capture", "--shot-list", (dir / "none.json").string(), "--out", dir.str()});
  EXPECT_EQ(nofile.status, 1);
  EXPECT_EQ(nofile.err, "ERROR: open " + (dir / "none.json").string() + ": no such file or directory\n");

  testsupport::WriteTestFile(dir / "bad.json", "{\"shots\": 3}");
  auto bad = env.Run({"capture", "--shot-list", (dir / "bad.json").string(), "--out", dir.str()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err, HasSubstr("ERROR: json: cannot unmarshal number into field ShotList.shots"));

  auto usage = env.Run({"capture", "--fps", "many"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_THAT(usage.err, HasSubstr("-capture-backend string"));
}

// Bad tool choices are refused by name before the simulator is asked or a
// folder is made.
TEST(CaptureCommand, RefusesUnknownToolsBeforeCreatingAnything) {
  CliEnv env;
  testsupport::TempDir dir;
  const std::string list = (dir / "shot_list.json").string();
  testsupport::WriteTestFile(list, R"({"session_id": 1, "shots": [{"name": "a", "start_frame": 0}]})");
  fs::create_directories(dir / "ffmpeg-folder");
  struct Case {
    std::vector<std::string> flags;
    std::string wantError;
  };
  const Case cases[] = {
      {{"--encoder", "foo"}, "ERROR: unknown encoder \"foo\" (expected auto, h264_nvenc or libx264)\n"},
      {{"--capture-backend", "foo"},
       "ERROR: unknown capture backend \"foo\" (expected x11grab, ddagrab or gdigrab)\n"},
      {{"--ffmpeg", "/nonexistent"},
       "ERROR: explicit ffmpeg not found: /nonexistent (give --ffmpeg the path of an ffmpeg executable, or leave it "
       "out to use ffmpeg from PATH)\n"},
      {{"--ffmpeg", (dir / "ffmpeg-folder").string()},
       "ERROR: ffmpeg " + (dir / "ffmpeg-folder").string() +
           " is not a file (give --ffmpeg the path of an ffmpeg executable)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags[0]);
    std::vector<std::string> args = {"capture", "--shot-list", list, "--out", (dir / "pkg").string()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto r = env.Run(args, {{"STEWDESK_KVSDK_SHM", (dir / "no-telemetry").string()}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.wantError);
    EXPECT_FALSE(fs::exists(dir / "pkg"));
  }
}

TEST(ProgressBar, FitsTheTerminal) {
  capture::Progress p{true, "recording", 2, 4, "Chase", "Chase", 28, "Recording angle 2 of 4: Chase (Chase)...", false};
  EXPECT_EQ(FormatProgressLine(p, 100),
            "\r[######------------------]  28% Recording angle 2 of 4: Chase (Chase)...\x1b[K");
  EXPECT_EQ(FormatProgressLine(p, 40), "\r[######------------------]  28% Recordi\x1b[K");
  p.Percent = 100;
  p.Message.clear();
  EXPECT_EQ(FormatProgressLine(p, 80), "\r[########################] 100%\x1b[K");
  p.Percent = 0;
  p.Message = "\xC3\xA9t\xC3\xA9";  // cut by characters, not bytes
  EXPECT_EQ(FormatProgressLine(p, 34), "\r[------------------------]   0% \xC3\xA9\x1b[K");
  // Labels come from the shot list: a line break, an escape sequence or a
  // stray byte must not break the line or reach the terminal.
  p.Message = "a\nb\x1b]0;owned\x07" "c\xC2\x9b" "2J\x9b";
  EXPECT_EQ(FormatProgressLine(p, 80), "\r[------------------------]   0% a b ]0;owned c 2J \x1b[K");

  // Without escape codes (an older Windows console) the line is padded to
  // the width instead, so it still covers a longer earlier line.
  p.Message = "\xC3\xA9t\xC3\xA9";
  EXPECT_EQ(FormatProgressLine(p, 40, false), "\r[------------------------]   0% \xC3\xA9t\xC3\xA9" + std::string(4, ' '));
}

}  // namespace
}  // namespace stewdesk::cmd
