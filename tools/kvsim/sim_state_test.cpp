/*
 * Drives SimState with packed broadcast messages and reads the outcome through Frame, Values and
 * the returned log record. Steps within a test build on the state left by earlier ones, so
 * reordering them changes the expected numbers.
 */
#include "tools/kvsim/sim_state.h"

#include <gtest/gtest.h>

#include "internal/kvsdk/session_yaml.h"

namespace stewdesk::kvsim {
namespace {

using kvsdk::PackBroadcast;

kvsdk::BroadcastParams cmd(int code, int first, int second, int third = 0) {
  return PackBroadcast(code, first, second, third);
}

void apply(SimState& s, kvsdk::BroadcastParams p) { s.Apply(p.wParam, p.lParam); }

TEST(SimState, ClockStartsPausedAndFollowsSpeedAndSeeks) {
  SimSession session = DemoSession();
  session.frameCount = 1000;
  SimState s(session);
  s.Advance(1.0);
  EXPECT_EQ(s.Frame(), 0);  // paused

  apply(s, cmd(kvsdk::kReplaySetPlayPosition, 0, 100));
  EXPECT_EQ(s.Frame(), 100);
  apply(s, cmd(kvsdk::kReplaySetPlaySpeed, 1, 0));
  s.Advance(0.5);
  EXPECT_EQ(s.Frame(), 130);  // 60 frames a second
  apply(s, cmd(kvsdk::kReplaySetPlaySpeed, 4, 1));
  s.Advance(1.0);
  // Speed 4 with the slow motion flag adds 60 / 4 = 15 frames to 130.
  EXPECT_EQ(s.Frame(), 145);  // quarter speed
  apply(s, cmd(kvsdk::kReplaySetPlaySpeed, -2, 0));
  s.Advance(1.0);
  // Two times 60 frames back from 145 leaves 25, still short of the start, so play goes on into
  // the next step.
  EXPECT_EQ(s.Frame(), 25);  // backwards at twice the speed
  s.Advance(10.0);
  EXPECT_EQ(s.Frame(), 0);  // stops at the start
  EXPECT_EQ(s.Values().ReplayPlaySpeed, 0);

  // 70000 does not fit in 16 bits, so this also shows that the frame uses the whole lParam.
  apply(s, cmd(kvsdk::kReplaySetPlayPosition, 0, 70000));
  EXPECT_EQ(s.Frame(), 999);  // bounded by the replay's length
  EXPECT_EQ(s.Values().ReplayFrameNumEnd, 1);
  apply(s, cmd(kvsdk::kReplaySetPlayPosition, 1, -99));
  EXPECT_EQ(s.Frame(), 900);  // relative to the shown frame
}

TEST(SimState, CameraFollowsCarNumbersAndPositions) {
  SimState s(DemoSession());
  struct Case {
    const char* name;
    kvsdk::BroadcastParams p;
    int carIdx;
    int group;
  };
  // The rows share one SimState: those that keep the car expect the index set by the row before.
  const Case cases[] = {
      {"car 7", cmd(kvsdk::kCamSwitchNum, kvsdk::PadCarNum("7"), 2), 2, 2},
      {"car 07 is another car", cmd(kvsdk::kCamSwitchNum, kvsdk::PadCarNum("07"), 3), 1, 3},
      {"unknown number keeps the car", cmd(kvsdk::kCamSwitchNum, 99, 4), 1, 4},
      {"position 3", cmd(kvsdk::kCamSwitchPos, 3, 5), 3, 5},
      {"position 0 keeps the car", cmd(kvsdk::kCamSwitchPos, 0, 6), 3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    apply(s, c.p);
    EXPECT_EQ(s.Values().CamCarIdx, c.carIdx);
    EXPECT_EQ(s.Values().CamGroupNumber, c.group);
  }
  apply(s, cmd(kvsdk::kCamSetState, 72, 0));
  EXPECT_EQ(s.Values().CamCameraState, 72);
}

TEST(SimState, DescribesCommandsForTheLog) {
  SimState s(DemoSession());
  auto p = cmd(kvsdk::kCamSwitchNum, kvsdk::PadCarNum("07"), 3);
  // The first argument fills the upper half of w_param and the code the lower: 2007 * 65536 + 1 =
  // 131530753. In l_param the group is the lower half and the camera the upper.
  EXPECT_EQ(base::MarshalCompactLine(s.Apply(p.wParam, p.lParam)),
            "{\"cmd\":\"cam_switch_num\",\"car_number_code\":2007,\"car_idx\":1,\"group\":3,\"camera\":0,"
            "\"w_param\":131530753,\"l_param\":3,\"frame_after\":0}\n");
  EXPECT_EQ(base::MarshalCompactLine(s.Apply(9, 0)),
            "{\"cmd\":\"unknown\",\"code\":9,\"w_param\":9,\"l_param\":0,\"frame_after\":0}\n");
}

}  // namespace
}  // namespace stewdesk::kvsim
