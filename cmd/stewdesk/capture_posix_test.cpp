// capture end to end: a generated replay, `plan`, then `capture` of the
// stand-in simulator on a private Xvfb display with Debian's ffmpeg; and an
// interrupt in the middle of a run. Clips are cut to 1.5 s to keep it short.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "tools/testsupport/cli_test_env.h"
#include "cmd/stewdesk/progress_bar.h"
#include "tools/kvsim/harness.h"
#include "tools/testsupport/capture_e2e.h"
#include "tools/testsupport/process.h"
#include "tools/testsupport/sim_log.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::cmd {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HasSubstr;
using testsupport::RunProcess;

constexpr double kClipSeconds = 1.5;
constexpr int kWidth = 640, kHeight = 360;

std::string tool(const std::string& name) { return std::string(STEWDESK_TOOLS_DIR) + "/" + name; }

// The replay, its plan and the display are made once for the suite.
class CaptureEndToEnd : public testing::Test {
 protected:
  // A failure here is stored in setupError_ instead of asserted, and SetUp asserts that it is
  // empty, so each test fails with the real reason. When Xvfb does not start, the early return
  // leaves xvfb_ null.
  static void SetUpTestSuite() {
    shared_ = new testsupport::TempDir("stewdesk-capture");
    auto x = kvsim::XvfbServer::Start();
    if (!x) {
      setupError_ = x.error().message;
      return;
    }
    xvfb_ = x->release();
    auto list = testsupport::WriteShortShotList(shared_->path(), tool("rpywriter"),
                                                testsupport::LinuxProgram(STEWDESK_BINARY), kClipSeconds, 120);
    if (!list) setupError_ = list.error().message;
  }
  static void TearDownTestSuite() {
    // Deleting a null pointer does nothing, so this also holds when the display never started.
    delete xvfb_;
    delete shared_;
    xvfb_ = nullptr;
    shared_ = nullptr;
  }

  void SetUp() override {
    // This must come first: the next statement dereferences xvfb_, which is null after a failed
    // start.
    ASSERT_EQ(setupError_, "");
    env_ = {{"DISPLAY", xvfb_->Display()},
            {"HOME", (dir_ / "home").string()},
            {"STEWDESK_KVSDK_SHM", (dir_ / "telemetry").string()},
            {"STEWDESK_KVSDK_BROADCAST", (dir_ / "bc").string()}};
    auto sim = testsupport::StartStandIn(testsupport::LinuxProgram(tool("kvsim")),
                                         {.replay = shared_->path() / "demo.rpy",
                                          .width = kWidth,
                                          .height = kHeight,
                                          .log = dir_ / "sim_log.jsonl",
                                          .env = env_});
    ASSERT_TRUE(sim) << sim.error().message;
    sim_ = std::move(*sim);
  }

  std::vector<std::string> captureArgs() const {
    return {STEWDESK_BINARY, "capture", "--shot-list", (shared_->path() / "short_shot_list.json").string(),
            "--out", (dir_ / "pkg").string()};
  }
  json shotList() const { return json::parse(testsupport::ReadTestFile(shared_->path() / "short_shot_list.json")); }
  // The log is read anew on each call, so call this after the run whose commands are wanted.
  std::vector<json> simCommands() const { return testsupport::SimCommands(dir_ / "sim_log.jsonl"); }
  std::vector<std::string> windowEvents() const { return testsupport::SimWindowEvents(dir_ / "sim_log.jsonl"); }

  static inline testsupport::TempDir* shared_ = nullptr;
  static inline kvsim::XvfbServer* xvfb_ = nullptr;
  static inline std::string setupError_;
  // Declared before sim_ on purpose: members are destroyed in reverse order, so the simulator
  // object goes before the folder that holds its log and telemetry.
  testsupport::TempDir dir_{"stewdesk-capture-run"};
  std::map<std::string, std::string> env_;
  std::unique_ptr<kvsim::KvsimProcess> sim_;
};

// Camera group names of the stand-in by number.
std::string groupName(int n) {
  const char* names[] = {"", "Nose", "Chase", "Far Chase", "Rear Chase", "Cockpit", "Chopper", "Blimp", "TV1"};
  // A number outside 1 to 8 gives an empty name instead of a read past the array, and the
  // comparison with the recorded name then fails. For example, 6 gives Chopper and 9 gives the
  // empty string.
  return n >= 1 && n <= 8 ? names[n] : "";
}

TEST_F(CaptureEndToEnd, RecordsEveryPlannedShot) {
  // An earlier package in the folder: the run records beside it under
  // partial names and replaces it as a whole at the end.
  const fs::path pkg = dir_ / "pkg";
  // The earlier clip takes the very name the run will give its first clip, so the run has to
  // replace an existing file and not merely add new ones.
  const std::string firstClip = "clip_01_" + shotList()["shots"][0]["name"].get<std::string>() + ".mp4";
  testsupport::WriteTestFile(pkg / "manifest.json", "earlier manifest");
  testsupport::WriteTestFile(pkg / "mashup.mp4", "earlier mashup");
  testsupport::WriteTestFile(pkg / "clips" / firstClip, "earlier clip");

  auto r = RunProcess(captureArgs(), testsupport::ProcessOptions{.setEnv = env_, .timeoutSeconds = 120});
  const json shots = shotList()["shots"];
  const testsupport::RecordingChecks checks{
      .program = testsupport::LinuxProgram(STEWDESK_BINARY),
      .clipSeconds = kClipSeconds,
      .width = kWidth,
      .height = kHeight,
      .captureBackend = "x11grab",
      .stillLagSeconds = 2.5,
      .moreClipChecks =
          [](const json& shot, const json& clip, const testsupport::ClipProbe& p) {
            // The manifest's group name must equal the planned one, and the next line looks up the
            // manifest's group number to reach the same name. Together they catch a right name
            // recorded with a wrong number.
            EXPECT_EQ(clip["camera_group_name"], shot["camera_group"]);
            EXPECT_EQ(clip["camera_group_name"], groupName(clip["camera_group_num"]));
            EXPECT_EQ(p.frameRate, "60/1");  // the default
            // The two remainders add up to 0 only when both sides are even, which H.264 needs with
            // the usual 4:2:0 colour. A clip of 640x360 gives 0, one of 641x360 gives 1.
            EXPECT_EQ(p.width % 2 + p.height % 2, 0);
          },
  };
  const json m = testsupport::ExpectEveryShotRecorded(r, pkg, shots, dir_ / "still.rgb", checks).manifest;
  // A fatal assertion inside the helper leaves only the helper, so the test has to stop here
  // itself before it reads a manifest that may be incomplete.
  if (HasFatalFailure()) return;
  EXPECT_EQ(m["clip_count"], shots.size());
  // The name holds one backslash followed by an f. Written to JSON without escaping, the pair
  // would be read back as a form feed, so this checks the escaping on the whole way to the
  // manifest.
  EXPECT_EQ(m["track_display_name"], "Harbour Point\\full circuit");
  // Paths in the list are relative to the package and use forward slashes, so the folder can be
  // moved as a whole.
  EXPECT_THAT(testsupport::ReadTestFile(pkg / "concat.txt"), testing::StartsWith("file 'clips/" + firstClip + "'\n"));
  // The walk goes into the subfolders too, as clips are recorded under partial names there.
  for (const auto& e : fs::recursive_directory_iterator(pkg)) {
    EXPECT_EQ(e.path().filename().string().find(".partial"), std::string::npos) << e.path();
  }

  // Interface hidden; per shot pause, seek, camera, play, pause; then pause
  // and the interface back.
  std::vector<std::string> want = {"cam_set_state 8"};
  for (size_t i = 0; i < shots.size(); ++i) {
    want.push_back("replay_set_play_speed 0");
    want.push_back("replay_set_play_position " + std::to_string(shots[i]["start_frame"].get<int>()));
    // The group number is taken from the manifest, where it was checked against the planned name
    // above; the car and the start frame come from the plan.
    want.push_back("cam_switch_num car " + std::to_string(shots[i]["car_idx"].get<int>()) + " group " +
                   std::to_string(m["clips"][i]["camera_group_num"].get<int>()));
    want.push_back("replay_set_play_speed 1");
    want.push_back("replay_set_play_speed 0");
  }
  // This pause follows directly on the last shot's own pause, so two equal lines in a row are
  // expected at the end.
  want.push_back("replay_set_play_speed 0");
  want.push_back("cam_set_state 0");
  std::vector<std::string> got;
  // Each logged command becomes one line of text, so a mismatch prints readably. A command of
  // another kind is kept by its bare name, which makes an unexpected one fail the comparison
  // instead of going unnoticed.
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
  // The window is brought to the front before anything else happens to it, and the last event
  // takes it out of the always-on-top state, so the user's desktop is left as it was found.
  EXPECT_EQ(win.front(), "activate ");
  EXPECT_EQ(win.back(), "wm_state remove _NET_WM_STATE_ABOVE");
}

TEST_F(CaptureEndToEnd, InterruptDuringTheSecondClipRestoresTheSimulator) {
  // A frame rate of 0 or less records at 30 (checked on the kept clip);
  // this one would wrap around to 60 if narrowed to an int unchecked.
  std::vector<std::string> args = captureArgs();
  // The value is 60 minus 2^32, so its low 32 bits are 60. RunCapture tests the sign while the
  // number still has 64 bits and passes 0 on, which gives 30 frames per second.
  args.insert(args.end(), {"--fps", "-4294967236"});
  auto run = testsupport::InterruptInTheSecondShot(args, env_, dir_ / "stdout", dir_ / "sim_log.jsonl", 60000);
  // The checks below mean something only if the interrupt arrived during the second shot, so a run
  // that never got there stops the test.
  ASSERT_TRUE(run.reachedSecondShot) << run.terminal;

  EXPECT_EQ(run.status, 1) << run.terminal;
  const json shots = shotList()["shots"];
  const fs::path pkg = dir_ / "pkg";
  auto kept = testsupport::ExpectCancelledKeepingTheFirstClip(run.terminal, dir_ / "stdout", pkg, shots,
                                                              kClipSeconds, false);
  EXPECT_EQ(kept.frameRate, "30/1");
  const std::string first = shots[0]["name"];
  // The still of the finished first shot is kept along with its clip.
  EXPECT_TRUE(fs::exists(pkg / "screenshots" / ("shot_01_" + first + "_1.jpg")));

  // Paused, interface back and out of the topmost band.
  testsupport::ExpectSimulatorRestored(simCommands());
  EXPECT_EQ(windowEvents().back(), "wm_state remove _NET_WM_STATE_ABOVE");
}

// A shot list planned from another replay than the one the simulator
// shows is refused before anything is recorded or created.
TEST_F(CaptureEndToEnd, RefusesAShotListOfAnotherReplay) {
  struct Case {
    const char* name;
    // Edits a freshly parsed list, so the change of one case does not carry over into the next.
    std::function<void(json&)> change;
    const char* wantError;
  };
  const Case cases[] = {
      {"other session", [](json& l) { l["session_id"] = 1; },
       "ERROR: the simulator shows another replay than the shot list's: Sim has Session #"},
      {"frames past the end",
       [](json& l) {
         l["session_id"] = 0;
         // 60 * 3600 is 216000, an hour at 60 frames per second and the number in the message. It
         // is set as the target frame of the second shot, so the check has to look past the first
         // shot and past start frames.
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
    // Just the start is compared, because the rest of the message holds numbers that depend on the
    // generated replay.
    EXPECT_THAT(r.err, testing::StartsWith(c.wantError));
    // RunCapture compares the simulator with the list before ExecuteShotPlan gets the output
    // folder, so a refused run leaves no folder behind.
    EXPECT_FALSE(fs::exists(dir_ / "pkg"));
  }
  // Checked after both cases: inspecting the simulator must not send it a command.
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

  // The JSON is well formed but shots is a number and not a list, so the error has to come from
  // the decoding and name the field.
  testsupport::WriteTestFile(dir / "bad.json", "{\"shots\": 3}");
  auto bad = env.Run({"capture", "--shot-list", (dir / "bad.json").string(), "--out", dir.str()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err, HasSubstr("ERROR: json: cannot unmarshal number into field ShotList.shots"));

  // A value that does not parse ends with status 2 and the usage text, unlike a missing required
  // flag, which ends with status 1 and one line.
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
  // A list just complete enough to parse, so the run gets as far as the tool checks and the error
  // is theirs.
  testsupport::WriteTestFile(list, R"({"session_id": 1, "shots": [{"name": "a", "start_frame": 0}]})");
  // A folder passes the search for an explicit path but is not a regular file, which reaches the
  // second refusal in ffmpegToUse.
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
    // The telemetry path points at nothing, so no simulator can be found; the expected errors show
    // that the tools are checked first.
    auto r = env.Run(args, {{"STEWDESK_KVSDK_SHM", (dir / "no-telemetry").string()}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.wantError);
    EXPECT_FALSE(fs::exists(dir / "pkg"));
  }
}

TEST(ProgressBar, FitsTheTerminal) {
  capture::Progress p{true, "recording", 2, 4, "Chase", "Chase", 28, "Recording angle 2 of 4: Chase (Chase)...", false};
  // The bar has 24 cells and the filled ones are rounded down: 28 percent of 24 is 6.72, so 6 are
  // filled.
  EXPECT_EQ(FormatProgressLine(p, 100),
            "\r[######------------------]  28% Recording angle 2 of 4: Chase (Chase)...\x1b[K");
  // The bar, the percentage and the spaces take 32 columns, and 7 characters of the message fit
  // after them. That makes 39 of 40: the last column stays free, so the terminal does not wrap the
  // line.
  EXPECT_EQ(FormatProgressLine(p, 40), "\r[######------------------]  28% Recordi\x1b[K");
  p.Percent = 100;
  p.Message.clear();
  // Without a message the line ends right after the percentage, with no trailing space.
  EXPECT_EQ(FormatProgressLine(p, 80), "\r[########################] 100%\x1b[K");
  p.Percent = 0;
  p.Message = "\xC3\xA9t\xC3\xA9";  // cut by characters, not bytes
  // At width 34 one column is left for the message. The accented letter takes two bytes but one
  // column, so it is kept whole.
  EXPECT_EQ(FormatProgressLine(p, 34), "\r[------------------------]   0% \xC3\xA9\x1b[K");
  // Labels come from the shot list: a line break, an escape sequence or a
  // stray byte must not break the line or reach the terminal.
  p.Message = "a\nb\x1b]0;owned\x07" "c\xC2\x9b" "2J\x9b";
  // Each control character becomes one space. The pair C2 9B is the UTF-8 form of a control that
  // starts an escape sequence, and it counts as one character; the lone 9B at the end is not valid
  // UTF-8 and is replaced too.
  EXPECT_EQ(FormatProgressLine(p, 80), "\r[------------------------]   0% a b ]0;owned c 2J \x1b[K");

  // Without escape codes (an older Windows console) the line is padded to
  // the width instead, so it still covers a longer earlier line.
  p.Message = "\xC3\xA9t\xC3\xA9";
  // 32 columns plus 3 letters make 35, so 4 spaces fill the line to 39, again one short of the
  // width.
  EXPECT_EQ(FormatProgressLine(p, 40, false), "\r[------------------------]   0% \xC3\xA9t\xC3\xA9" + std::string(4, ' '));
}

}  // namespace
}  // namespace stewdesk::cmd
