#include "internal/protest/shot_list.h"

#include "internal/protest/json_decode.h"

namespace stewdesk::protest {

using base::Json;

Json ShotWindowToJson(const ShotWindow& w) {
  Json j = Json::MakeObject();
  j.Add("start_frame", Json::Int(w.StartFrame));
  j.Add("peak_frame", Json::Int(w.PeakFrame));
  j.Add("end_frame", Json::Int(w.EndFrame));
  j.Add("capture_start_frame", Json::Int(w.CaptureStartFrame));
  j.Add("duration_sec", Json::Double(w.DurationSec));
  if (!w.Rationale.empty()) j.Add("rationale", Json::Str(w.Rationale));
  return j;
}

Json ShotSpecToJson(const ShotSpec& s) {
  Json j = Json::MakeObject();
  j.Add("name", Json::Str(s.Name));
  if (!s.Label.empty()) j.Add("label", Json::Str(s.Label));
  j.Add("start_frame", Json::Int(s.StartFrame));
  j.Add("target_frame", Json::Int(s.TargetFrame));
  j.Add("duration_sec", Json::Double(s.DurationSec));
  j.Add("camera_group", Json::Str(s.CameraGroup));
  j.Add("car_idx", s.CarIdx ? Json::Int(*s.CarIdx) : Json::Null());
  if (!s.CarNumber.empty()) j.Add("car_number", Json::Str(s.CarNumber));
  if (s.PlaySpeed != 0) j.Add("play_speed", Json::Int(s.PlaySpeed));
  if (s.SlowMotion) j.Add("slow_motion", Json::Bool(true));
  if (!s.ExtractFramesFrac.empty()) {
    j.Add("extract_frames_frac",
          Json::ArrayOf(s.ExtractFramesFrac, [](double f) { return Json::Double(f); }));
  }
  if (s.SkipSnapshots) j.Add("skip_snapshots", Json::Bool(true));
  if (!s.CaptionLines.empty()) j.Add("caption_lines", Json::StrArray(s.CaptionLines));
  return j;
}

Json ShotListToJson(const ShotList& l) {
  Json j = Json::MakeObject();
  j.Add("replay_file", Json::Str(l.ReplayFile));
  j.Add("track_layout", Json::Str(l.TrackLayout));
  j.Add("session_id", Json::Int(l.SessionID));
  if (!l.Violation.empty()) j.Add("violation_type", Json::Str(l.Violation));
  j.Add("window", ShotWindowToJson(l.Window));
  j.Add("shots", l.Shots.empty() ? Json::Null() : Json::ArrayOf(l.Shots, ShotSpecToJson));
  return j;
}

base::Result<ShotWindow> ShotWindowFromJson(const nlohmann::json& j) {
  ShotWindow w;
  base::FieldReader r(j, "ShotWindow");
  r.Int("start_frame", w.StartFrame);
  r.Int("peak_frame", w.PeakFrame);
  r.Int("end_frame", w.EndFrame);
  r.Int("capture_start_frame", w.CaptureStartFrame);
  r.Double("duration_sec", w.DurationSec);
  r.Str("rationale", w.Rationale);
  if (auto st = r.Done(); !st) return std::unexpected(st.error());
  return w;
}

namespace {

base::Result<ShotSpec> shotSpecFromJson(const nlohmann::json& j) {
  ShotSpec s;
  base::FieldReader r(j, "ShotSpec");
  r.Str("name", s.Name);
  r.Str("label", s.Label);
  r.Int("start_frame", s.StartFrame);
  r.Int("target_frame", s.TargetFrame);
  r.Double("duration_sec", s.DurationSec);
  r.Str("camera_group", s.CameraGroup);
  readOptInt(r, "car_idx", s.CarIdx);
  r.Str("car_number", s.CarNumber);
  r.Int("play_speed", s.PlaySpeed);
  r.Bool("slow_motion", s.SlowMotion);
  readDoubleList(r, "ShotSpec", "extract_frames_frac", s.ExtractFramesFrac);
  r.Bool("skip_snapshots", s.SkipSnapshots);
  r.StrList("caption_lines", s.CaptionLines);
  if (auto st = r.Done(); !st) return std::unexpected(st.error());
  return s;
}

}  // namespace

base::Result<ShotList> ShotListFromJson(const nlohmann::json& j) {
  ShotList l;
  base::FieldReader r(j, "ShotList");
  r.Str("replay_file", l.ReplayFile);
  r.Str("track_layout", l.TrackLayout);
  r.Int("session_id", l.SessionID);
  r.Str("violation_type", l.Violation);
  r.Nested("window", [&](const nlohmann::json& w) -> base::Status {
    auto win = ShotWindowFromJson(w);
    if (!win) return std::unexpected(win.error());
    l.Window = std::move(*win);
    return {};
  });
  readList(r, "ShotList", "shots", l.Shots, shotSpecFromJson);
  if (auto st = r.Done(); !st) return std::unexpected(st.error());
  return l;
}

base::Result<ShotList> ParseShotList(std::string_view json) { return parseWith(json, ShotListFromJson); }

}  // namespace stewdesk::protest
