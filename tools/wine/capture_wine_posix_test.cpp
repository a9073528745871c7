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
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "tools/kvsim/harness.h"
#include "tools/testsupport/capture_e2e.h"
#include "tools/testsupport/console_run.h"
#include "tools/testsupport/process.h"
#include "tools/testsupport/program_under_test.h"
#include "tools/testsupport/sim_log.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::wine {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HasSubstr;
using testsupport::RunProcess;
using testsupport::WinePath;

constexpr double kClipSeconds = 1.5;
constexpr int kFPS = 60;
constexpr int kWidth = 640, kHeight = 360;

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A program of the Windows build, run under Wine.
testsupport::ProgramUnderTest windowsProgram(const std::string& exe) {
  return testsupport::WineProgram(STEWDESK_WINE_RUN, envOr("STEWDESK_WINE_BIN") + "/" + exe);
}

std::vector<std::string> underWine(const std::string& exe, const std::vector<std::string>& args) {
  return windowsProgram(exe).Command(args);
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
    auto list = testsupport::WriteShortShotList(shared_->path(), std::string(STEWDESK_TOOLS_DIR) + "/rpywriter",
                                                windowsProgram("stewdesk.exe"), kClipSeconds, 300);
    if (!list) setupError_ = list.error().message;
  }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }

  void SetUp() override {
    ASSERT_EQ(setupError_, "");
    auto sim = testsupport::StartStandIn(windowsProgram("kvsim.exe"), {.replay = shared_->path() / "demo.rpy",
                                                                       .width = kWidth,
                                                                       .height = kHeight,
                                                                       .log = dir_ / "sim_log.jsonl",
                                                                       .moreArgs = {"-x", "80", "-y", "60"}});
    ASSERT_TRUE(sim) << sim.error().message;
    sim_ = std::move(*sim);
  }

  std::vector<std::string> captureArgs() const {
    return underWine("stewdesk.exe", {"capture", "--shot-list", WinePath(shared_->path() / "short_shot_list.json"),
                                      "--out", WinePath(dir_ / "pkg"), "--capture-backend", "gdigrab", "--ffmpeg",
                                      WinePath(envOr("STEWDESK_WINE_FFMPEG"))});
  }
  json shotList() const { return json::parse(testsupport::ReadTestFile(shared_->path() / "short_shot_list.json")); }
  std::vector<json> simCommands() const { return testsupport::SimCommands(dir_ / "sim_log.jsonl"); }

  static inline testsupport::TempDir* shared_ = nullptr;
  static inline std::string setupError_;
  testsupport::TempDir dir_{"stewdesk-wine-run"};
  std::unique_ptr<kvsim::KvsimProcess> sim_;
};

TEST_F(WineCapture, RecordsEveryPlannedShotWithCaptions) {
  auto r = RunProcess(captureArgs(), {.timeoutSeconds = 600});
  const fs::path pkg = dir_ / "pkg";
  const json shots = shotList()["shots"];
  // The stills show the shot's car and camera at frames the shot covers
  // (never before its offset in the clip; ffmpeg under Wine may start a
  // few seconds late), under the captions.
  const testsupport::RecordingChecks checks{
      .program = windowsProgram("stewdesk.exe"),
      .clipSeconds = kClipSeconds,
      .width = kWidth,
      .height = kHeight,
      .captureBackend = "gdigrab",
      .stillLagSeconds = 8,
      .countFrames = true,
      // The window's client area, whole, at the recording rate.
      .moreClipChecks =
          [](const json&, const json&, const testsupport::ClipProbe& p) {
            EXPECT_EQ(p.codec, "h264");
            EXPECT_NEAR(p.frames, kClipSeconds * kFPS, 3);
          },
      .moreStillChecks =
          [](const std::string& rgb) {
            EXPECT_TRUE(showsCaption(rgb));
            EXPECT_TRUE(backgroundIsGrey(rgb));
          },
  };
  const auto recorded = testsupport::ExpectEveryShotRecorded(r, pkg, shots, dir_ / "still.rgb", checks);
  if (HasFatalFailure()) return;
  EXPECT_EQ(recorded.mashup.width, kWidth);

  // Interface hidden first; at the end paused and the interface back.
  auto cmds = simCommands();
  ASSERT_GE(cmds.size(), 3u);
  EXPECT_EQ(cmds.front()["cmd"], "cam_set_state");
  EXPECT_EQ(cmds.front()["state"], 8);
  testsupport::ExpectSimulatorRestored(cmds);
}

TEST_F(WineCapture, CtrlCDuringTheSecondClipRestoresTheSimulatorAndKeepsTheFirst) {
  // Wine turns SIGINT into CTRL_C_EVENT for the console program.
  auto run = testsupport::InterruptInTheSecondShot(captureArgs(), {}, dir_ / "stdout", dir_ / "sim_log.jsonl", 300000);
  ASSERT_TRUE(run.reachedSecondShot) << run.terminal;

  EXPECT_EQ(run.status, 1) << run.terminal;
  const std::string screen = screenText(run.terminal);
  // The bar's erase code was obeyed, not printed.
  EXPECT_THAT(screen, testing::Not(HasSubstr("[K"))) << run.terminal;
  auto kept = testsupport::ExpectCancelledKeepingTheFirstClip(screen, dir_ / "stdout", dir_ / "pkg",
                                                              shotList()["shots"], kClipSeconds, true);
  EXPECT_EQ(kept.width, kWidth);

  testsupport::ExpectSimulatorRestored(simCommands());
}

// Text beyond ASCII reaches a console right even under code page 437, and
// a pipe gets the same UTF-8 bytes as on Linux.
TEST(WineConsole, ShowsUTF8WhateverItsCodePage) {
  testsupport::TempDir dir("stewdesk-wine-console");
  const std::string missing = WinePath(dir / "\xC3\x9C" "berpr\xC3\xBC" "fung.rpy");  // Überprüfung.rpy
  testsupport::ConsoleRun run;
  run.Start({STEWDESK_WINE_RUN, "cmd", "/c", "chcp", "437", ">NUL", "&",
             WinePath(envOr("STEWDESK_WINE_BIN") + "/stewdesk.exe"), "audit", missing},
            {}, dir / "stdout");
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
  auto capture = RunProcess(underWine("stewdesk.exe", {"capture", "--shot-list", WinePath(dir / "shot_list.json"),
                                                       "--out", WinePath(dir / "pkg"), "--capture-backend", "x11grab"}),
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
