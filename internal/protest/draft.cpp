#include "internal/protest/draft.h"

#include "internal/protest/json_decode.h"

namespace stewdesk::protest {
namespace {

base::Json optInt(const std::optional<int64_t>& v) { return v ? base::Json::Int(*v) : base::Json::Null(); }

}  // namespace

base::Json DraftToJson(const ProtestDraft& d) {
  using base::Json;
  Json j = Json::MakeObject();
  j.Add("replay_path", Json::Str(d.ReplayPath));
  j.Add("accused_car_idx", optInt(d.AccusedCarIdx));
  if (d.ProtesterCarIdx) j.Add("protester_car_idx", Json::Int(*d.ProtesterCarIdx));
  if (d.SubSessionID != 0) j.Add("subsession_id", Json::Int(d.SubSessionID));
  if (!d.ReplayTimestamp.empty()) j.Add("replay_timestamp", Json::Str(d.ReplayTimestamp));
  j.Add("violation_type", Json::Str(d.ViolationType));
  j.Add("description", Json::Str(d.Description));
  if (d.WindowStartFrame) j.Add("window_start_frame", Json::Int(*d.WindowStartFrame));
  if (d.WindowPeakFrame) j.Add("window_peak_frame", Json::Int(*d.WindowPeakFrame));
  if (d.WindowEndFrame) j.Add("window_end_frame", Json::Int(*d.WindowEndFrame));
  if (d.WindowUserOverride) j.Add("window_user_override", Json::Bool(true));
  if (!d.EnabledAngles.empty()) j.Add("enabled_angles", Json::StrArray(d.EnabledAngles));
  if (!d.SnapshotFracs.empty()) {
    j.Add("snapshot_fracs", Json::ArrayOf(d.SnapshotFracs, [](double f) { return Json::Double(f); }));
  }
  if (d.SkipSnapshots) j.Add("skip_snapshots", Json::Bool(true));
  if (d.IncludeSlowMo) j.Add("include_slow_mo", Json::Bool(*d.IncludeSlowMo));
  if (d.IgnoreSimMismatch) j.Add("ignore_sim_mismatch", Json::Bool(true));
  return j;
}

base::Result<ProtestDraft> DraftFromJson(const nlohmann::json& j) {
  ProtestDraft d;
  base::FieldReader r(j, "ProtestDraft");
  r.Str("replay_path", d.ReplayPath);
  readOptInt(r, "accused_car_idx", d.AccusedCarIdx);
  readOptInt(r, "protester_car_idx", d.ProtesterCarIdx);
  r.Int("subsession_id", d.SubSessionID);
  r.Str("replay_timestamp", d.ReplayTimestamp);
  r.Str("violation_type", d.ViolationType);
  r.Str("description", d.Description);
  readOptInt(r, "window_start_frame", d.WindowStartFrame);
  readOptInt(r, "window_peak_frame", d.WindowPeakFrame);
  readOptInt(r, "window_end_frame", d.WindowEndFrame);
  r.Bool("window_user_override", d.WindowUserOverride);
  r.StrList("enabled_angles", d.EnabledAngles);
  readDoubleList(r, "ProtestDraft", "snapshot_fracs", d.SnapshotFracs);
  r.Bool("skip_snapshots", d.SkipSnapshots);
  readOptBool(r, "include_slow_mo", d.IncludeSlowMo);
  r.Bool("ignore_sim_mismatch", d.IgnoreSimMismatch);
  if (auto st = r.Done(); !st) return std::unexpected(st.error());
  return d;
}

base::Result<ProtestDraft> ParseProtestDraft(std::string_view json) { return parseWith(json, DraftFromJson); }

}  // namespace stewdesk::protest
