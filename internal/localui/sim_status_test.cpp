#include "internal/localui/sim_status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tools/testsupport/fake_client.h"

namespace stewdesk::localui {
namespace {

using testing::ElementsAre;

nlohmann::json parse(const base::Json& j) { return nlohmann::json::parse(j.Dump(false)); }

TEST(SimStatus, ReconcilesBySessionThenByTrackName) {
  struct Case {
    int simSession, simSub;
    std::string simTrack;
    int64_t replaySession;
    std::string replayTrack;
    const char* status;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {42, 0, "Demo Ring", 42, "demo", "matched", "Sim session #42 matches selected replay"},
           {0, 42, "Demo Ring", 42, "demo", "matched", "Sim session #42 matches selected replay"},
           {7, 8, "Demo Ring", 42, "demo ring",
            "mismatch", "Sim has Session #7 / SubSession #8 (Demo Ring) loaded, but selected replay is Session #42 (demo ring)"},
           {0, 0, "Lakeside Park - Full Course", 42, "lakesidepark full", "matched",
            "Sim track (Lakeside Park - Full Course) matches selected replay (lakesidepark full)"},
           {5, 0, "Lakeside Park", 0, "Other Place", "uncertain",
            "Session ID unavailable to confirm exact match (Sim: Lakeside Park, Replay: Other Place)"},
           {0, 0, " - ", 42, "x", "uncertain",
            "Sim connected; session metadata unavailable to confirm exact replay match"},
       }) {
    kvsdk::InspectPayload p;
    p.SessionID = c.simSession;
    p.SubSessionID = c.simSub;
    p.TrackDisplayName = c.simTrack;
    replay::ReplayInfo h;
    h.SessionID = c.replaySession;
    h.TrackLayout = c.replayTrack;
    capture::SimReplayMatch r = reconcileSimWithReplay(&p, &h);
    EXPECT_EQ(r.Status, c.status) << c.simTrack;
    EXPECT_EQ(r.Message, c.message) << c.simTrack;
  }
  EXPECT_EQ(reconcileSimWithReplay(nullptr, nullptr).Status, "unknown");
}

TEST(SimStatus, SummaryNamesTheCameraCarAndGroup) {
  kvsdk::InspectPayload p;
  p.ReplayFrameNum = 0;
  p.ReplayFrameEnd = 0;
  p.CamCarIdx = 3;
  p.CamGroupNumber = 2;
  p.Drivers = {{1, "07", "A"}, {3, "12", "B"}, {3, "99", "C"}};
  p.CameraGroups = {{1, "Nose"}, {2, "Chase"}};
  auto s = parse(simPayloadSummary(p));
  EXPECT_EQ(s["cam_car_number"], "12");
  EXPECT_EQ(s["cam_group_name"], "Chase");
  EXPECT_EQ(s["replay_total_frames"], 0);
  EXPECT_EQ(s["camera_groups"][1]["group_name"], "Chase");
  p.CameraGroups.clear();
  p.ReplayFrameNum = 100;
  p.ReplayFrameEnd = 50;
  s = parse(simPayloadSummary(p));
  EXPECT_TRUE(s["camera_groups"].is_null());
  EXPECT_EQ(s["replay_total_frames"], 150);
}

TEST(SimStatus, ControlActionsSendTheRightCommands) {
  struct Case {
    const char* body;
    int status;
    std::vector<std::string> commands;  // the calls between the snapshots
  };
  for (const Case& c : std::vector<Case>{
           {R"({"action":" PLAY ","speed":0})", 200, {"ReplaySetPlaySpeed(1)"}},
           {R"({"action":"play","speed":40,"slow_motion":true})", 200, {"ReplaySetPlaySpeed(16,slow)"}},
           {R"({"action":"play","speed":-40})", 200, {"ReplaySetPlaySpeed(-16)"}},
           {R"({"action":"seek","frame":-5})", 200, {"ReplaySetPlaySpeed(0)", "ReplaySetPlayPosition(0,0)"}},
           {R"({"action":"pause"})", 200, {"ReplaySetPlaySpeed(0)"}},
           {R"({"action":"camera","car_number":" 07 ","camera_group":"tv"})", 200, {"Inspect", "CamSwitchNum(07,4,0)"}},
           {R"({"action":"camera"})", 200, {"Inspect", "CamSwitchPos(0,2,0)"}},
           {R"({"action":"rewind"})", 400, {}},
       }) {
    testsupport::FakeClient sim;
    sim.payload.CamGroupNumber = 2;
    sim.payload.CameraGroups = {{2, "Chase"}, {4, "TV1"}};
    auto req = parseSimControlRequest(c.body);
    ASSERT_TRUE(req) << c.body;
    Reply r = simControl(sim, *req);
    EXPECT_EQ(r.Status, c.status) << c.body;
    std::vector<std::string> calls = sim.calls;
    if (c.status == 200) {
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(calls.back(), "Inspect") << c.body;
      calls.pop_back();
      EXPECT_EQ(parse(r.Body)["connected"], true);
    } else {
      EXPECT_EQ(parse(r.Body)["error"], "unsupported sim control action (expected seek, pause, play, camera)");
    }
    EXPECT_EQ(calls, c.commands) << c.body;
  }
  EXPECT_FALSE(parseSimControlRequest("{\"frame\":\"x\"}"));
  EXPECT_FALSE(parseSimControlRequest("nope"));
}

TEST(SimStatus, StatusAddsDisplayAndReconciliation) {
  testsupport::FakeClient sim;
  sim.payload.SessionID = 42;
  sim.rects = {testsupport::GoodWindow()};
  replay::ReplayInfo h;
  h.SessionID = 42;
  h.TrackLayout = "demo";
  h.Timestamp = "2026-12-31T12:00:00Z";
  auto s = parse(simStatus(sim, &h).Body);
  EXPECT_EQ(s["display"]["status"], "ok");
  EXPECT_EQ(s["reconciliation"]["status"], "matched");
  EXPECT_EQ(s["replay_session_id"], 42);
  EXPECT_EQ(s["replay_timestamp"], "2026-12-31T12:00:00Z");

  testsupport::FakeClient closed;
  closed.inspectResult = base::Fail("Korvane sim disconnected");
  Reply r = simStatus(closed, nullptr);
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Body.Dump(false), R"({"connected":false,"error":"Korvane sim disconnected"})");
}

}  // namespace
}  // namespace stewdesk::localui
