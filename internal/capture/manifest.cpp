#include "internal/capture/manifest.h"

#include <nlohmann/json.hpp>

#include "internal/base/json_fields.h"

namespace stewdesk::capture {

using base::Json;

Json ToJson(const ClipRecord& c) {
  Json j = Json::MakeObject();
  j.Add("index", Json::Int(c.Index));
  j.Add("reason", Json::Str(c.Reason));
  if (!c.Label.empty()) j.Add("label", Json::Str(c.Label));
  j.Add("target_frame", Json::Int(c.TargetFrame));
  j.Add("start_frame", Json::Int(c.StartFrame));
  j.Add("car_idx", c.CarIdx ? Json::Int(*c.CarIdx) : Json::Null());
  if (!c.CarNumber.empty()) j.Add("car_number", Json::Str(c.CarNumber));
  j.Add("camera_group_num", Json::Int(c.CameraGroupNum));
  j.Add("camera_group_name", Json::Str(c.CameraGroupName));
  j.Add("play_speed", Json::Int(c.PlaySpeed));
  j.Add("slow_motion", Json::Bool(c.SlowMotion));
  j.Add("clip_path", Json::Str(c.ClipPath));
  j.Add("screenshots", Json::StrArray(c.Screenshots, true));
  j.Add("duration_sec", Json::Double(c.DurationSec));
  return j;
}

Json ToJson(const Manifest& m) {
  Json j = Json::MakeObject();
  j.Add("track_display_name", Json::Str(m.TrackDisplayName));
  j.Add("track_config_name", Json::Str(m.TrackConfigName));
  j.Add("subsession_id", Json::Int(m.SubSessionID));
  j.Add("capture_backend", Json::Str(m.CaptureBackend));
  j.Add("encoder", Json::Str(m.Encoder));
  j.Add("mashup_path", Json::Str(m.MashupPath));
  j.Add("clip_count", Json::Int(m.ClipCount));
  j.Add("clips", m.Clips.empty() ? Json::Null() : Json::ArrayOf(m.Clips, [](const ClipRecord& c) { return ToJson(c); }));
  return j;
}

namespace {

base::Result<ClipRecord> clipFromJson(const nlohmann::json& j) {
  ClipRecord c;
  base::FieldReader r(j, "ClipRecord");
  r.Int("index", c.Index).Str("reason", c.Reason).Str("label", c.Label);
  r.Int("target_frame", c.TargetFrame).Int("start_frame", c.StartFrame);
  r.Nested("car_idx", [&](const nlohmann::json& v) -> base::Status {
    if (!v.is_number_integer()) {
      return base::Fail(std::string("json: cannot unmarshal ") + base::JSONTypeName(v) +
                        " into field ClipRecord.car_idx of type int");
    }
    c.CarIdx = v.get<int>();
    return {};
  });
  r.Str("car_number", c.CarNumber).Int("camera_group_num", c.CameraGroupNum);
  r.Str("camera_group_name", c.CameraGroupName).Int("play_speed", c.PlaySpeed).Bool("slow_motion", c.SlowMotion);
  r.Str("clip_path", c.ClipPath).StrList("screenshots", c.Screenshots).Double("duration_sec", c.DurationSec);
  if (auto st = r.Done(); !st) return std::unexpected(st.error());
  return c;
}

}  // namespace

base::Result<Manifest> ParseManifest(std::string_view text) {
  auto j = base::ParseJSON(text);
  if (!j) return std::unexpected(j.error());
  Manifest m;
  base::FieldReader r(*j, "Manifest");
  r.Str("track_display_name", m.TrackDisplayName).Str("track_config_name", m.TrackConfigName);
  r.Int("subsession_id", m.SubSessionID).Str("capture_backend", m.CaptureBackend).Str("encoder", m.Encoder);
  r.Str("mashup_path", m.MashupPath).Int("clip_count", m.ClipCount);
  r.Nested("clips", [&](const nlohmann::json& clips) -> base::Status {
    if (!clips.is_array()) {
      return base::Fail(std::string("json: cannot unmarshal ") + base::JSONTypeName(clips) +
                        " into field Manifest.clips of type []ClipRecord");
    }
    for (const auto& cj : clips) {
      auto c = clipFromJson(cj);
      if (!c) return std::unexpected(c.error());
      m.Clips.push_back(std::move(*c));
    }
    return {};
  });
  if (auto st = r.Done(); !st) return std::unexpected(st.error());
  return m;
}

Json ToJson(const Progress& p) {
  Json j = Json::MakeObject();
  j.Add("active", Json::Bool(p.Active));
  j.Add("phase", Json::Str(p.Phase));
  j.Add("current_shot", Json::Int(p.CurrentShot));
  j.Add("total_shots", Json::Int(p.TotalShots));
  if (!p.ShotLabel.empty()) j.Add("shot_label", Json::Str(p.ShotLabel));
  if (!p.CameraGroup.empty()) j.Add("camera_group", Json::Str(p.CameraGroup));
  j.Add("percent", Json::Int(p.Percent));
  if (!p.Message.empty()) j.Add("message", Json::Str(p.Message));
  if (p.Cancelled) j.Add("cancelled", Json::Bool(true));
  return j;
}

}  // namespace stewdesk::capture
