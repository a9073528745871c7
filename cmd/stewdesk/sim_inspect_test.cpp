// sim-inspect against the stand-in simulator (without its window), and
// with the simulator stopped.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tools/kvsim/harness.h"
#include "tools/testsupport/process.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::cmd {
namespace {

using testsupport::RunProcess;

class SimInspect : public testing::Test {
 protected:
  std::map<std::string, std::string> env() const {
    return {{"STEWDESK_KVSDK_SHM", (dir_ / "telemetry").string()},
            {"STEWDESK_KVSDK_BROADCAST", (dir_ / "bc").string()}};
  }
  testsupport::ProcessResult inspect(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{STEWDESK_BINARY, "sim-inspect"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return RunProcess(argv, testsupport::ProcessOptions{.setEnv = env(), .unsetEnv = {"DISPLAY"}});
  }
  testsupport::TempDir dir_;
};

TEST_F(SimInspect, PrintsThePayloadOfTheRunningSim) {
  auto sim = kvsim::KvsimProcess::Start(
      {std::string(STEWDESK_TOOLS_DIR) + "/kvsim", {"-window=false", "-frames", "5400"}, env()});
  ASSERT_TRUE(sim) << sim.error().message;
  // A plain word and an unknown flag are both ignored, so the run still succeeds.
  auto r = inspect({"ignored", "-x"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  nlohmann::json j = nlohmann::json::parse(r.out);
  nlohmann::json groups = nlohmann::json::array();
  const char* names[] = {"Nose", "Chase", "Far Chase", "Rear Chase", "Cockpit", "Chopper", "Blimp", "TV1"};
  // Group numbers start at 1 while the array starts at 0: "Nose" is 1 and "TV1" is 8.
  for (int i = 0; i < 8; ++i) groups.push_back({{"group_num", i + 1}, {"group_name", names[i]}});
  nlohmann::json drivers = nlohmann::json::array();
  auto driver = [](int idx, const char* num, const char* name) {
    return nlohmann::json{{"car_idx", idx}, {"car_number", num}, {"user_name", name},
                          {"car_screen_name", "GT3 Coupe"}, {"is_pace_car", false}};
  };
  // The 5400 frames given to the simulator come back as replay_frame_end. Car numbers are text,
  // which keeps "07" and "7" apart.
  nlohmann::json want = {
      {"track_display_name", "Lakeside Motor Park"},
      {"track_config_name", "Grand Prix"},
      {"session_id", 41200},
      {"subsession_id", 77123},
      {"replay_frame_num", 0},
      {"replay_frame_end", 5400},
      {"replay_play_speed", 0},
      {"cam_car_idx", 1},
      {"cam_group_number", 1},
      {"cam_camera_state", 0},
      {"camera_groups", groups},
      {"drivers", {driver(1, "07", "Alex Driver"), driver(2, "7", "Sam Racer"), driver(3, "12", "Kim Pilot")}},
  };
  // The long setup text is taken out before the exact comparison, and just its beginning and end
  // are checked.
  std::string setup = j.value("car_setup_yaml", "");
  j.erase("car_setup_yaml");
  EXPECT_EQ(j, want);
  EXPECT_TRUE(setup.starts_with("CarSetup:\n UpdateCount: 1\n")) << setup;
  EXPECT_TRUE(setup.ends_with("\n...")) << setup;
  // Key order and indentation as the command prints them.
  EXPECT_TRUE(r.out.starts_with("{\n  \"track_display_name\": \"Lakeside Motor Park\",\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("}\n"));
}

TEST_F(SimInspect, FailsWhenTheSimIsNotRunning) {
  // The simulator is started and then stopped, so the command meets the state left by a finished
  // run.
  auto sim = kvsim::KvsimProcess::Start({std::string(STEWDESK_TOOLS_DIR) + "/kvsim", {"-window=false"}, env()});
  ASSERT_TRUE(sim) << sim.error().message;
  EXPECT_EQ((*sim)->Stop(), 0);  // a clean exit removes the telemetry file
  auto r = inspect();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The failed call and its reason are the platform's (the Linux text in
  // full is in the telemetry tests).
  EXPECT_TRUE(r.err.starts_with("ERROR: not connected to Korvane (")) << r.err;
  // Together with the check above this fixes the text on both sides of the reason.
  EXPECT_TRUE(r.err.ends_with("). Open Korvane and load a .rpy replay first\n")) << r.err;
}

}  // namespace
}  // namespace stewdesk::cmd
