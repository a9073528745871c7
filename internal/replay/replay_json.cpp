#include "internal/replay/replay_json.h"

#include <span>

namespace stewdesk::replay {
namespace {

using base::Json;

Json doubles(std::span<const double> v) {
  Json a = Json::MakeArray();
  for (double x : v) a.Push(Json::Double(x));
  return a;
}

}  // namespace

Json ToJson(const QuickEntry& q) {
  Json j = Json::MakeObject();
  j.Add("user_id", Json::Int(q.UserID));
  j.Add("car_id", Json::Int(q.CarID));
  j.Add("class_id", Json::Int(q.ClassID));
  return j;
}

Json ToJson(const Driver& d) {
  Json j = Json::MakeObject();
  j.Add("car_idx", Json::Int(d.CarIdx));
  j.Add("cust_id", Json::Int(d.CustID));
  j.Add("name", Json::Str(d.Name));
  j.Add("kvscore", Json::Int(d.KvScore));
  j.Add("car_number", Json::Int(d.CarNumber));
  j.Add("car_path", Json::Str(d.CarPath));
  j.Add("abbrev_name", Json::Str(d.AbbrevName));
  return j;
}

Json ToJson(const ReplayInfo& info) {
  Json j = Json::MakeObject();
  j.Add("file_path", Json::Str(info.FilePath));
  j.Add("file_name", Json::Str(info.FileName));
  j.Add("file_size", Json::Int(info.FileSize));
  j.Add("user_id", Json::Int(info.UserID));
  j.Add("user_name", Json::Str(info.UserName));
  j.Add("timestamp", Json::Str(info.Timestamp));
  j.Add("session_id", Json::Int(info.SessionID));
  j.Add("track_layout", Json::Str(info.TrackLayout));
  j.Add("server", Json::Str(info.Server));
  j.Add("session_phases", Json::StrArray(info.SessionPhases, true));
  j.Add("quick_entries", Json::ArrayOf(info.QuickEntries, [](const QuickEntry& q) { return ToJson(q); }));
  j.Add("assets", Json::StrArray(info.Assets, true));
  j.Add("drivers", Json::ArrayOf(info.Drivers, [](const Driver& d) { return ToJson(d); }));
  j.Add("ptpr_offset", Json::Int(info.PTPROffset));
  j.Add("ptpr_data_size", Json::Int(info.PTPRDataSize));
  j.Add("srpr_offset", Json::Int(info.SRPROffset));
  j.Add("vers_keyframes", Json::Int(info.VersKeyframes));
  return j;
}

Json ToJson(const CarState& c) {
  Json j = Json::MakeObject();
  j.Add("car_idx", Json::Int(c.CarIdx));
  j.Add("dlong", Json::Int(c.DLong));
  j.Add("dlat", Json::Double(c.DLat));
  j.Add("alt", Json::Double(c.Alt));
  j.Add("yaw", Json::Double(c.Yaw));
  j.Add("pitch", Json::Double(c.Pitch));
  j.Add("roll", Json::Double(c.Roll));
  j.Add("vx_raw", Json::Int(c.VxRaw));
  j.Add("vy_raw", Json::Int(c.VyRaw));
  j.Add("ang_vel_raw", Json::Int(c.AngVelRaw));
  j.Add("steer_ang", Json::Double(c.SteerAng));
  j.Add("eng_rpm", Json::Double(c.EngRPM));
  j.Add("eng_power", Json::Double(c.EngPower));
  j.Add("gear", Json::Int(c.Gear));
  j.Add("brakelight", Json::Bool(c.Brakelight));
  j.Add("stream_id", Json::Int(c.StreamID));
  j.Add("look_left", Json::Bool(c.LookLeft));
  j.Add("look_right", Json::Bool(c.LookRight));
  j.Add("pit_limiter", Json::Bool(c.PitLimiter));
  j.Add("is_valid", Json::Bool(c.IsValid));
  return j;
}

Json ToJson(const PlayerCarInputs& p) {
  Json j = Json::MakeObject();
  j.Add("gear", Json::Int(p.Gear));
  j.Add("eng_rpm", Json::Double(p.EngRPM));
  j.Add("steer_ang", Json::Double(p.SteerAng));
  j.Add("throttle", Json::Double(p.Throttle));
  j.Add("brake", Json::Double(p.Brake));
  j.Add("handbrake", Json::Double(p.Handbrake));
  return j;
}

Json ToJson(const PlayerCarState& p) {
  Json j = Json::MakeObject();
  j.Add("pos", doubles(p.Pos));
  j.Add("vel", doubles(p.Vel));
  j.Add("ang_vel", doubles(p.AngVel));
  j.Add("orient", doubles(p.Orient));
  j.Add("section_index", Json::Int(p.SectionIndex));
  return j;
}

Json ToJson(const SessionTime& s) {
  Json j = Json::MakeObject();
  j.Add("session_time_hundredths", Json::Int(s.SessionTimeHundredths));
  j.Add("session_num", Json::Int(s.SessionNum));
  j.Add("session_state", Json::Int(s.SessionState));
  j.Add("session_cookie", Json::Int(s.SessionCookie));
  return j;
}

Json ToJson(const FrameData& f) {
  Json j = Json::MakeObject();
  j.Add("frame_index", Json::Int(f.FrameIndex));
  j.Add("offset", Json::Int(f.Offset));
  j.Add("size", Json::Int(f.Size));
  j.Add("tick_time", Json::Int(f.TickTime));
  j.Add("flags", Json::Int(f.Flags));
  if (!f.RemoteCars.empty()) {
    Json cars = Json::MakeArray();
    for (const CarState& c : f.RemoteCars) cars.Push(ToJson(c));
    j.Add("remote_cars", std::move(cars));
  }
  if (f.PlayerCarInputs) j.Add("player_car_inputs", ToJson(*f.PlayerCarInputs));
  if (f.PlayerCarState) j.Add("player_car_state", ToJson(*f.PlayerCarState));
  if (f.SessionTime) j.Add("session_time", ToJson(*f.SessionTime));
  return j;
}

}  // namespace stewdesk::replay
