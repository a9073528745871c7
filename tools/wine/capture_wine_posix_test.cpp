// capture end to end with the Windows program under Wine: kvsim.exe shows
// a generated replay in its window, stewdesk.exe plans it and records every
// shot through the Windows ffmpeg's gdigrab with captions, and the Linux
// ffprobe and ffmpeg read the clips back (frame count, size, the replay
// frames the stills show). Ctrl-C (the console control event Wine makes of
// SIGINT) in the middle restores the simulator and keeps the finished clip.
//
// Run by scripts/test-windows.sh, which sets STEWDESK_WINE_BIN (the folder
// of stewdesk.exe and kvsim.exe), STEWDESK_WINE_FFMPEG (ffmpeg.exe),
// WINEPREFIX and DISPLAY (a private Xvfb).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "tools/kvsim/frame_band.h"
#include "tools/kvsim/harness.h"
#include "tools/testsupport/process.h"
#include "tools/testsupport/tempdir.h"

extern char** environ;

namespace stewdesk::wine {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HasSubstr;
using testsupport::RunProcess;

constexpr double kClipSeconds = 1.5;
constexpr int kFPS = 60;
constexpr int kWidth = 640, kHeight = 360;

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A Linux path as the Windows program sees it (Wine's Z: drive is the root).
std::string winPath(const fs::path& p) {
  std::string s = "Z:" + fs::absolute(p).string();
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

// A path the Windows program printed, back on Linux.
fs::path linuxPath(std::string s) {
  if (s.size() >= 2 && (s[0] == 'Z' || s[0] == 'z') && s[1] == ':') s.erase(0, 2);
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

std::vector<std::string> underWine(const std::string& exe, std::vector<std::string> args) {
  args.insert(args.begin(), {STEWDESK_WINE_RUN, envOr("STEWDESK_WINE_BIN") + "/" + exe});
  return args;
}

std::vector<json> readJsonLines(const fs::path& p) {
  std::vector<json> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(json::parse(line, nullptr, false));
  }
  return out;
}

struct Probe {
  int width = 0, height = 0, frames = 0;
  double duration = 0;
  std::string codec;
};
Probe probe(const fs::path& file) {
  auto r = RunProcess({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                       "-show_entries", "stream=codec_name,width,height,nb_read_frames:format=duration", "-of",
                       "json", file.string()});
  Probe p;
  if (r.status != 0) return p;
  json j = json::parse(r.out);
  const json& s = j["streams"][0];
  p.width = s.value("width", 0);
  p.height = s.value("height", 0);
  p.codec = s.value("codec_name", "");
  p.frames = std::stoi(s.value("nb_read_frames", "0"));
  p.duration = std::stod(j["format"].value("duration", "0"));
  return p;
}

// A still as raw RGB (kWidth x kHeight), through the Linux ffmpeg.
base::Result<std::string> rgbOf(const fs::path& still, const fs::path& scratch) {
  auto r = RunProcess({"/usr/bin/ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-i", still.string(), "-f",
                       "rawvideo", "-pix_fmt", "rgb24", scratch.string()});
  if (r.status != 0) return base::Fail("ffmpeg: " + r.err);
  std::string rgb = testsupport::ReadTestFile(scratch);
  if (rgb.size() != size_t(kWidth) * kHeight * 3) return base::Fail("unexpected still size");
  return rgb;
}

// The caption's box and letters: the stand-in paints this strip below its
// frame band plain grey; a caption puts dark box pixels and light letter
// pixels there.
bool showsCaption(const std::string& rgb) {
  int dark = 0, light = 0;
  for (int y = 18; y < 34; ++y) {
    for (int x = 10; x < 160; ++x) {
      const auto* px = reinterpret_cast<const uint8_t*>(rgb.data()) + (size_t(y) * kWidth + x) * 3;
      int level = (px[0] + px[1] + px[2]) / 3;
      dark += level < 60;
      light += level > 200;
    }
  }
  return dark > 50 && light > 20;
}

// What a terminal shows of Wine's console: the console host redraws its
// screen with its own escape codes (cursor moves for spaces, hidden cursor,
// line erases), which are taken out here; ESC[nC becomes n spaces.
std::string screenText(const std::string& t) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\x1b' && i + 1 < t.size() && t[i + 1] == '[') {
      size_t j = i + 2;
      while (j < t.size() && !(t[j] >= '@' && t[j] <= '~')) ++j;
      if (j < t.size() && t[j] == 'C') out.append(static_cast<size_t>(std::max(1, std::atoi(t.c_str() + i + 2))), ' ');
      i = j;
    } else if (t[i] != '\r') {
      out += t[i];
    }
  }
  return out;
}

// The colours came through: the plain grey below the stand-in's text line
// is still grey (a broken colour conversion tints it).
bool backgroundIsGrey(const std::string& rgb) {
  long sum[3] = {0, 0, 0}, n = 0;
  for (int y = 300; y < 350; ++y) {
    for (int x = 8; x < 120; ++x, ++n) {
      const auto* px = reinterpret_cast<const uint8_t*>(rgb.data()) + (size_t(y) * kWidth + x) * 3;
      for (int c = 0; c < 3; ++c) sum[c] += px[c];
    }
  }
  const long r = sum[0] / n, g = sum[1] / n, b = sum[2] / n;
  return std::abs(r - g) < 16 && std::abs(g - b) < 16 && g > 40 && g < 215;
}

// Runs the command with a pseudo terminal as its console (standard output
// into a file), as a person at a console would.
struct ConsoleRun {
  pid_t pid = -1;
  int master = -1;
  std::string terminal;
  std::thread reader;

  void Start(const std::vector<std::string>& argv, const fs::path& outFile) {
    std::vector<char*> args;
    std::vector<std::string> argvCopy = argv;
    for (auto& a : argvCopy) args.push_back(a.data());
    args.push_back(nullptr);
    int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 30;
    pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
      ::dup2(out, 1);
      ::execve(args[0], args.data(), environ);
      ::_exit(127);
    }
    ::close(out);
    reader = std::thread([this] {
      char buf[4096];
      for (;;) {
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) return;
        terminal.append(buf, static_cast<size_t>(n));
      }
    });
  }
  int Wait() {
    int st = 0;
    ::waitpid(pid, &st, 0);
    // Wine's console host may keep the terminal open a moment longer.
    ::close(master);
    reader.join();
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
};

class WineCapture : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* v : {"STEWDESK_WINE_BIN", "STEWDESK_WINE_FFMPEG", "WINEPREFIX", "DISPLAY"}) {
      if (envOr(v).empty()) {
        setupError_ = std::string(v) + " is not set: run scripts/test-windows.sh";
        return;
      }
    }
    // Captions are left out when Windows has none of the fonts the program
    // looks for; without one here every caption check below would fail.
    const fs::path font = fs::path(envOr("WINEPREFIX")) / "drive_c/windows/Fonts/segoeui.ttf";
    if (!fs::is_regular_file(font)) {
      setupError_ = font.string() + " is missing: scripts/test-windows.sh puts a caption font there";
      return;
    }
    shared_ = new testsupport::TempDir("stewdesk-wine-capture");
    const fs::path dir = shared_->path();
    auto w = RunProcess({std::string(STEWDESK_TOOLS_DIR) + "/rpywriter", "--out", (dir / "demo.rpy").string(),
                         "--demo"});
    auto p = RunProcess(
        underWine("stewdesk.exe", {"plan", "--replay", winPath(dir / "demo.rpy"), "--out", winPath(dir / "plan")}),
        {.timeoutSeconds = 300});
    if (w.status != 0 || p.status != 0) {
      setupError_ = "rpywriter: " + w.err + " plan: " + p.err;
      return;
    }
    // Short clips, every shot five seconds before the previous one, so a
    // seek the stand-in missed shows in the stills.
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
    delete shared_;
    shared_ = nullptr;
  }

  void SetUp() override {
    ASSERT_EQ(setupError_, "");
    auto sim = kvsim::KvsimProcess::Start(
        {STEWDESK_WINE_RUN,
         {envOr("STEWDESK_WINE_BIN") + "/kvsim.exe", "-rpy", winPath(shared_->path() / "demo.rpy"), "-width",
          std::to_string(kWidth), "-height", std::to_string(kHeight), "-x", "80", "-y", "60", "-log",
          winPath(dir_ / "sim_log.jsonl")},
         {}});
    ASSERT_TRUE(sim) << sim.error().message;
    sim_ = std::move(*sim);
  }

  std::vector<std::string> captureArgs() const {
    return underWine("stewdesk.exe", {"capture", "--shot-list", winPath(shared_->path() / "short_shot_list.json"),
                                      "--out", winPath(dir_ / "pkg"), "--capture-backend", "gdigrab", "--ffmpeg",
                                      winPath(envOr("STEWDESK_WINE_FFMPEG"))});
  }
  json shotList() const { return json::parse(testsupport::ReadTestFile(shared_->path() / "short_shot_list.json")); }
  std::vector<json> simCommands() const {
    std::vector<json> out;
    for (auto& j : readJsonLines(dir_ / "sim_log.jsonl")) {
      if (j.is_object() && j.contains("cmd")) out.push_back(j);
    }
    return out;
  }

  static inline testsupport::TempDir* shared_ = nullptr;
  static inline std::string setupError_;
  testsupport::TempDir dir_{"stewdesk-wine-run"};
  std::unique_ptr<kvsim::KvsimProcess> sim_;
};

TEST_F(WineCapture, RecordsEveryPlannedShotWithCaptions) {
  auto r = RunProcess(captureArgs(), {.timeoutSeconds = 600});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // not a console: no progress bar
  const fs::path pkg = dir_ / "pkg";
  EXPECT_EQ(r.out, testsupport::ReadTestFile(pkg / "manifest.json") + "\n");

  const json shots = shotList()["shots"];
  const json m = json::parse(r.out);
  ASSERT_EQ(m["clips"].size(), shots.size());
  EXPECT_EQ(m["capture_backend"], "gdigrab");
  EXPECT_EQ(m["encoder"], "libx264");
  EXPECT_EQ(linuxPath(m["mashup_path"]), pkg / "mashup.mp4");

  for (size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE("shot " + std::to_string(i + 1));
    const json& shot = shots[i];
    const json& clip = m["clips"][i];
    EXPECT_EQ(clip["reason"], shot["name"]);
    EXPECT_EQ(clip["start_frame"], shot["start_frame"]);
    EXPECT_EQ(clip["car_idx"], shot["car_idx"]);

    // The window's client area, whole, at the recording rate.
    Probe p = probe(linuxPath(clip["clip_path"]));
    EXPECT_EQ(p.codec, "h264");
    EXPECT_EQ(p.width, kWidth);
    EXPECT_EQ(p.height, kHeight);
    EXPECT_NEAR(p.frames, kClipSeconds * kFPS, 3);
    EXPECT_NEAR(p.duration, kClipSeconds, 0.1);

    // The stills show the shot's car and camera at frames the shot covers
    // (never before its offset in the clip; ffmpeg under Wine may start a
    // few seconds late), under the captions.
    const json& fracs = shot["extract_frames_frac"];
    ASSERT_EQ(clip["screenshots"].size(), fracs.size());
    for (size_t k = 0; k < fracs.size(); ++k) {
      SCOPED_TRACE("still " + std::to_string(k + 1));
      auto rgb = rgbOf(linuxPath(clip["screenshots"][k]), dir_ / "still.rgb");
      ASSERT_TRUE(rgb) << rgb.error().message;
      auto band = kvsim::DecodeFrameBand(reinterpret_cast<const uint8_t*>(rgb->data()), kWidth, kHeight, kWidth * 3);
      ASSERT_TRUE(band) << band.error().message;
      const double offset = std::max(0.1, fracs[k].get<double>() * kClipSeconds);
      const int start = shot["start_frame"];
      EXPECT_GE(band->frame, start + std::lround(offset * 60));
      EXPECT_LE(band->frame, start + std::lround((offset + 8) * 60));
      EXPECT_EQ(band->carIdx, shot["car_idx"].get<int>());
      EXPECT_EQ(band->camGroup, clip["camera_group_num"].get<int>());
      EXPECT_TRUE(showsCaption(*rgb));
      EXPECT_TRUE(backgroundIsGrey(*rgb));
    }
  }
  Probe mashup = probe(pkg / "mashup.mp4");
  EXPECT_NEAR(mashup.duration, kClipSeconds * shots.size(), 0.3);
  EXPECT_EQ(mashup.width, kWidth);

  // Interface hidden first; at the end paused and the interface back.
  auto cmds = simCommands();
  ASSERT_GE(cmds.size(), 3u);
  EXPECT_EQ(cmds.front()["cmd"], "cam_set_state");
  EXPECT_EQ(cmds.front()["state"], 8);
  EXPECT_EQ(cmds[cmds.size() - 2]["cmd"], "replay_set_play_speed");
  EXPECT_EQ(cmds[cmds.size() - 2]["speed"], 0);
  EXPECT_EQ(cmds.back()["cmd"], "cam_set_state");
  EXPECT_EQ(cmds.back()["state"], 0);
}

TEST_F(WineCapture, CtrlCDuringTheSecondClipRestoresTheSimulatorAndKeepsTheFirst) {
  ConsoleRun run;
  run.Start(captureArgs(), dir_ / "stdout");
  bool second = kvsim::WaitFor(
      [&] {
        int plays = 0;
        for (const json& c : simCommands()) plays += c["cmd"] == "replay_set_play_speed" && c["speed"] == 1;
        return plays >= 2;
      },
      300000);
  if (second) std::this_thread::sleep_for(std::chrono::milliseconds(600));
  // Wine turns SIGINT into CTRL_C_EVENT for the console program.
  ::kill(run.pid, SIGINT);
  int status = run.Wait();
  ASSERT_TRUE(second) << run.terminal;

  EXPECT_EQ(status, 1) << run.terminal;
  const std::string screen = screenText(run.terminal);
  EXPECT_THAT(screen, HasSubstr("Recording angle 2 of"));
  EXPECT_THAT(screen, HasSubstr("Capture aborted by user."));
  const size_t shots = shotList()["shots"].size();
  EXPECT_THAT(screen, HasSubstr("ERROR: capture cancelled: 1 of " + std::to_string(shots) + " clips kept"));
  // The bar's erase code was obeyed, not printed.
  EXPECT_THAT(screen, testing::Not(HasSubstr("[K"))) << run.terminal;
  EXPECT_EQ(testsupport::ReadTestFile(dir_ / "stdout"), "");

  const fs::path pkg = dir_ / "pkg";
  const std::string first = shotList()["shots"][0]["name"];
  Probe kept = probe(pkg / "clips" / ("clip_01_" + first + ".mp4"));
  EXPECT_NEAR(kept.duration, kClipSeconds, 0.1);
  EXPECT_EQ(kept.width, kWidth);
  std::vector<std::string> clips;
  for (const auto& e : fs::directory_iterator(pkg / "clips")) clips.push_back(e.path().filename().string());
  EXPECT_EQ(clips, std::vector<std::string>{"clip_01_" + first + ".mp4"});
  EXPECT_FALSE(fs::exists(pkg / "manifest.json"));
  EXPECT_FALSE(fs::exists(pkg / "mashup.mp4"));

  auto cmds = simCommands();
  ASSERT_GE(cmds.size(), 2u);
  EXPECT_EQ(cmds[cmds.size() - 2]["cmd"], "replay_set_play_speed");
  EXPECT_EQ(cmds[cmds.size() - 2]["speed"], 0);
  EXPECT_EQ(cmds.back()["cmd"], "cam_set_state");
  EXPECT_EQ(cmds.back()["state"], 0);
}

// Text beyond ASCII reaches a console right even under code page 437, and
// a pipe gets the same UTF-8 bytes as on Linux.
TEST(WineConsole, ShowsUTF8WhateverItsCodePage) {
  testsupport::TempDir dir("stewdesk-wine-console");
  const std::string missing = winPath(dir / "\xC3\x9C" "berpr\xC3\xBC" "fung.rpy");  // Überprüfung.rpy
  ConsoleRun run;
  run.Start({STEWDESK_WINE_RUN, "cmd", "/c", "chcp", "437", ">NUL", "&",
             winPath(envOr("STEWDESK_WINE_BIN") + "/stewdesk.exe"), "audit", missing},
            dir / "stdout");
  EXPECT_EQ(run.Wait(), 1) << run.terminal;
  EXPECT_THAT(screenText(run.terminal), HasSubstr("ERROR: open " + missing + ": ")) << run.terminal;

  auto piped = RunProcess(underWine("stewdesk.exe", {"audit", missing}), {.timeoutSeconds = 300});
  EXPECT_EQ(piped.status, 1);
  EXPECT_THAT(piped.err, testing::StartsWith("ERROR: open " + missing + ": "));
}

TEST(WineCaptureCommand, X11grabIsRefusedByName) {
  testsupport::TempDir dir("stewdesk-wine-x11grab");
  testsupport::WriteTestFile(dir / "shot_list.json", R"({"session_id": 1, "shots": [{"name": "a", "start_frame": 0}]})");
  const std::string refusal = "ERROR: unknown capture backend \"x11grab\" (expected ddagrab or gdigrab)\n";
  auto capture = RunProcess(underWine("stewdesk.exe", {"capture", "--shot-list", winPath(dir / "shot_list.json"),
                                                       "--out", winPath(dir / "pkg"), "--capture-backend", "x11grab"}),
                            {.timeoutSeconds = 300});
  EXPECT_EQ(capture.status, 1);
  EXPECT_EQ(capture.err, refusal);
  EXPECT_FALSE(fs::exists(dir / "pkg"));
  auto serve = RunProcess(underWine("stewdesk.exe", {"serve", "--open=false", "--addr", "127.0.0.1:0",
                                                     "--capture-backend", "x11grab"}),
                          {.timeoutSeconds = 300});
  EXPECT_EQ(serve.status, 1);
  EXPECT_EQ(serve.err, refusal);
}

}  // namespace
}  // namespace stewdesk::wine
