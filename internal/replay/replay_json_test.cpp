/*
 * Compares whole output lines as strings, so key order, number format, escaping and the closing
 * newline are all fixed by the test. One ReplayInfo and two states of the same frame cover empty
 * lists, left-out parts and filled ones.
 */
#include "internal/replay/replay_json.h"

#include <gtest/gtest.h>

namespace stewdesk::replay {
namespace {

TEST(ReplayJson, EmptyListsAndOptionalParts) {
  ReplayInfo info;
  info.FileName = "a<b>.rpy";
  EXPECT_EQ(base::MarshalCompactLine(ToJson(info)),
            R"({"file_path":"","file_name":"a\u003cb\u003e.rpy","file_size":0,"user_id":0,"user_name":"",)"
            R"("timestamp":"","session_id":0,"track_layout":"","server":"","session_phases":null,)"
            R"("quick_entries":[],"assets":null,"drivers":[],"ptpr_offset":0,"ptpr_data_size":0,)"
            R"("srpr_offset":0,"vers_keyframes":0})"
            "\n");

  // The frame has no cars and no optional part, so just the five plain keys appear, zeros
  // included.
  FrameData f;
  f.FrameIndex = 3;
  f.Offset = 1000;
  f.Size = 120;
  EXPECT_EQ(base::MarshalCompactLine(ToJson(f)),
            R"({"frame_index":3,"offset":1000,"size":120,"tick_time":0,"flags":0})"
            "\n");

  // Only three fields are set; the other seventeen must still be written as zero or false.
  CarState c;
  c.CarIdx = 4;
  c.DLat = -1.5;
  c.IsValid = true;
  f.RemoteCars.push_back(c);
  // The same frame is filled now, so the line must begin with the same five keys and add the parts
  // after them.
  f.PlayerCarInputs = PlayerCarInputs{3, 5000, 0.25, 1, 0, 0};
  f.PlayerCarState = PlayerCarState{{1, 2, 3}, {4, 5, 6}, {0, 0, 0.5}, {0, 0, 0, 1}, 7};
  f.SessionTime = SessionTime{12345, 2, 4, 1};
  EXPECT_EQ(base::MarshalCompactLine(ToJson(f)),
            R"({"frame_index":3,"offset":1000,"size":120,"tick_time":0,"flags":0,)"
            R"("remote_cars":[{"car_idx":4,"dlong":0,"dlat":-1.5,"alt":0,"yaw":0,"pitch":0,"roll":0,)"
            R"("vx_raw":0,"vy_raw":0,"ang_vel_raw":0,"steer_ang":0,"eng_rpm":0,"eng_power":0,"gear":0,)"
            R"("brakelight":false,"stream_id":0,"look_left":false,"look_right":false,"pit_limiter":false,)"
            R"("is_valid":true}],)"
            R"("player_car_inputs":{"gear":3,"eng_rpm":5000,"steer_ang":0.25,"throttle":1,"brake":0,"handbrake":0},)"
            R"("player_car_state":{"pos":[1,2,3],"vel":[4,5,6],"ang_vel":[0,0,0.5],"orient":[0,0,0,1],"section_index":7},)"
            R"("session_time":{"session_time_hundredths":12345,"session_num":2,"session_state":4,"session_cookie":1}})"
            "\n");
}

}  // namespace
}  // namespace stewdesk::replay
