#include "internal/kvsdk/payload.h"

namespace stewdesk::kvsdk {

using base::Json;

Json ToJson(const CameraGroup& g) {
  Json j = Json::MakeObject();
  j.Add("group_num", Json::Int(g.GroupNum));
  j.Add("group_name", Json::Str(g.GroupName));
  return j;
}

Json ToJson(const DriverEntry& d) {
  Json j = Json::MakeObject();
  j.Add("car_idx", Json::Int(d.CarIdx));
  j.Add("car_number", Json::Str(d.CarNumber));
  j.Add("user_name", Json::Str(d.UserName));
  j.Add("car_screen_name", Json::Str(d.CarScreenName));
  j.Add("is_pace_car", Json::Bool(d.IsPaceCar));
  return j;
}

Json ToJson(const InspectPayload& p) {
  Json j = Json::MakeObject();
  j.Add("track_display_name", Json::Str(p.TrackDisplayName));
  j.Add("track_config_name", Json::Str(p.TrackConfigName));
  j.Add("session_id", Json::Int(p.SessionID));
  j.Add("subsession_id", Json::Int(p.SubSessionID));
  j.Add("replay_frame_num", Json::Int(p.ReplayFrameNum));
  j.Add("replay_frame_end", Json::Int(p.ReplayFrameEnd));
  j.Add("replay_play_speed", Json::Int(p.ReplayPlaySpeed));
  j.Add("cam_car_idx", Json::Int(p.CamCarIdx));
  j.Add("cam_group_number", Json::Int(p.CamGroupNumber));
  j.Add("cam_camera_state", Json::Int(p.CamCameraState));
  auto each = [](const auto& v) { return ToJson(v); };
  j.Add("camera_groups", p.CameraGroups.empty() ? Json::Null() : Json::ArrayOf(p.CameraGroups, each));
  j.Add("drivers", p.Drivers.empty() ? Json::Null() : Json::ArrayOf(p.Drivers, each));
  if (!p.CarSetupYAML.empty()) j.Add("car_setup_yaml", Json::Str(p.CarSetupYAML));
  return j;
}

}  // namespace stewdesk::kvsdk
