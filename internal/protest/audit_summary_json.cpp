/*
 * Rebuilds an audit from JSON in three nested levels: findings inside clusters inside the audit.
 * Each function passes its fields to one FieldReader and asks for the outcome once, through
 * Done(), before it returns the filled struct. readList is given the decoder for the level below,
 * which is how the levels connect.
 */
#include "internal/protest/audit_summary_json.h"

#include <nlohmann/json.hpp>

#include "internal/base/json_fields.h"
#include "internal/protest/json_decode.h"

namespace stewdesk::protest {
namespace {

using base::FieldReader;

base::Result<audit::FindingSummary> findingSummaryFromJson(const nlohmann::json& j) {
  audit::FindingSummary s;
  FieldReader r(j, "FindingSummary");
  r.Str("detector", s.Detector).Int("frame", s.Frame).Double("time_sec", s.TimeSec).Int("car_idx", s.CarIdx);
  // A free function that takes the reader, so the chain of calls breaks off here and resumes below
  // on the same reader.
  readOptInt(r, "other_car_idx", s.OtherCarIdx);
  r.Double("severity", s.Severity).Str("description", s.Description);
  // A partly filled summary never leaves this function: the caller gets either the error or the
  // whole struct.
  if (auto st = r.Done(); !st) return std::unexpected(st.error());
  return s;
}

base::Result<audit::IncidentCluster> clusterFromJson(const nlohmann::json& j) {
  audit::IncidentCluster c;
  FieldReader r(j, "IncidentCluster");
  r.Int("cluster_id", c.ClusterID).Int("start_frame", c.StartFrame).Int("end_frame", c.EndFrame);
  r.Int("peak_frame", c.PeakFrame).Double("start_time_sec", c.StartTimeSec);
  r.Double("end_time_sec", c.EndTimeSec).Double("peak_time_sec", c.PeakTimeSec);
  readOptInt(r, "primary_car_idx", c.PrimaryCarIdx);
  readOptInt(r, "secondary_car_idx", c.SecondaryCarIdx);
  r.Bool("involves_protester", c.InvolvesProtester).StrList("detectors", c.Detectors);
  r.Int("finding_count", c.FindingCount).Double("score", c.Score).Str("summary", c.Summary);
  readList(r, "IncidentCluster", "top_findings", c.TopFindings, findingSummaryFromJson);
  if (auto st = r.Done(); !st) return std::unexpected(st.error());
  return c;
}

}  // namespace

base::Result<audit::ReplayAudit> ReplayAuditFromJson(const nlohmann::json& j) {
  audit::ReplayAudit a;
  FieldReader r(j, "ReplayAudit");
  r.Str("file_name", a.FileName).Str("track_layout", a.TrackLayout).Int("session_id", a.SessionID);
  r.Str("timestamp", a.Timestamp).Int("frame_count", a.FrameCount).Double("duration_sec", a.DurationSec);
  r.Int("driver_count", a.DriverCount);
  readOptInt(r, "protester_car_idx", a.ProtesterCarIdx);
  readOptInt(r, "protester_car_number", a.ProtesterCarNumber);
  r.Str("protester_name", a.ProtesterName).Int("protester_cust_id", a.ProtesterCustID);
  r.Int("player_inputs_frames", a.PlayerInputsFrames).Int("player_state_frames", a.PlayerStateFrames);
  // emplace() sets the optional to 0 and hands the reader a reference to that value. Without the
  // Has test, an absent speed would come back as a real 0 km/h instead of unset.
  if (r.Has("player_speed_kph_min")) r.Double("player_speed_kph_min", a.PlayerSpeedKPHMin.emplace());
  if (r.Has("player_speed_kph_max")) r.Double("player_speed_kph_max", a.PlayerSpeedKPHMax.emplace());
  r.Double("raw_dlat_p95", a.RawDLatP95).Double("raw_dlat_max", a.RawDLatMax);
  r.Double("rel_dlat_p95", a.RelDLatP95).Double("rel_dlat_max", a.RelDLatMax);
  // The keys are detector names and not fixed, so the object's own keys decide what is read.
  r.Nested("v2_detector_counts", [&](const nlohmann::json& v) -> base::Status {
    // This must precede the loop: items() on an array would offer the positions "0", "1" as
    // detector names.
    if (!v.is_object()) {
      return std::unexpected(base::JSONTypeError(v, "field ReplayAudit.v2_detector_counts", "map[string]int"));
    }
    FieldReader counts(v, "ReplayAudit.v2_detector_counts");
    // The map's operator[] creates the entry and Int fills it, so {"spin": 3} gives
    // V2DetectorCounts["spin"] = 3. The loop's n is not needed, since the reader looks the value
    // up by name.
    for (const auto& [name, n] : v.items()) counts.Int(name.c_str(), a.V2DetectorCounts[name]);
    // This inner reader has its own outcome, which must be returned for the outer one to learn of
    // a bad count.
    return counts.Done();
  });
  r.Int("v2_total_findings", a.V2TotalFindings).Int("cluster_count", a.ClusterCount);
  readList(r, "ReplayAudit", "top_clusters", a.TopClusters, clusterFromJson);
  if (auto st = r.Done(); !st) return std::unexpected(st.error());
  return a;
}

}  // namespace stewdesk::protest
