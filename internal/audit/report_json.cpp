// The JSON records of the audit report, declared once for the report the
// audit command prints and for reading it back out of protest.json.
#include <nlohmann/json.hpp>

#include "internal/audit/cluster.h"
#include "internal/audit/report.h"
#include "internal/base/json_record.h"

namespace stewdesk::audit {
namespace {

using base::Emit;
using base::Field;
using base::Json;

// Stands before kIncidentCluster because that table takes it as a template argument for
// top_findings. The key strings are the stored format, so renaming one also changes what is looked
// for when a saved report is read back.
constexpr auto kFindingSummary = base::Record<FindingSummary>(
    "FindingSummary", Field<&FindingSummary::Detector>("detector"), Field<&FindingSummary::Frame>("frame"),
    Field<&FindingSummary::TimeSec>("time_sec"), Field<&FindingSummary::CarIdx>("car_idx"),
    Field<&FindingSummary::OtherCarIdx>("other_car_idx", Emit::kOmitEmpty),
    Field<&FindingSummary::Severity>("severity"), Field<&FindingSummary::Description>("description"));

// Serves IncidentClusterJson on its own and describes the entries of top_clusters inside the
// report, so a change here reaches both outputs.
constexpr auto kIncidentCluster = base::Record<IncidentCluster>(
    "IncidentCluster", Field<&IncidentCluster::ClusterID>("cluster_id"),
    Field<&IncidentCluster::StartFrame>("start_frame"), Field<&IncidentCluster::EndFrame>("end_frame"),
    Field<&IncidentCluster::PeakFrame>("peak_frame"), Field<&IncidentCluster::StartTimeSec>("start_time_sec"),
    Field<&IncidentCluster::EndTimeSec>("end_time_sec"), Field<&IncidentCluster::PeakTimeSec>("peak_time_sec"),
    Field<&IncidentCluster::PrimaryCarIdx>("primary_car_idx"),
    Field<&IncidentCluster::SecondaryCarIdx>("secondary_car_idx"),
    Field<&IncidentCluster::InvolvesProtester>("involves_protester"), Field<&IncidentCluster::Detectors>("detectors"),
    Field<&IncidentCluster::FindingCount>("finding_count"), Field<&IncidentCluster::Score>("score"),
    Field<&IncidentCluster::Summary>("summary"),
    base::List<&IncidentCluster::TopFindings, kFindingSummary>("top_findings"));

// Findings per detector: a map of plain numbers, {} when there are none.
void writeDetectorCounts(Json& obj, const char* key, Emit, const ReplayAudit& a) {
  Json counts = Json::MakeObject();
  // The map iterates by name, so counts are added alphabetically and not in detector order:
  // proximity_v2 comes before spin_v2.
  for (const auto& [name, n] : a.V2DetectorCounts) counts.Add(name, Json::Int(n));
  obj.Add(key, std::move(counts));
}

// Takes whatever names the object holds, without comparing them with the known detectors. Entries
// are added to the map without clearing it first; ReplayAuditFromJson passes a new record, so
// there it starts empty.
void readDetectorCounts(base::FieldReader& r, const char* record, const base::FieldDef<ReplayAudit>& f,
                        ReplayAudit& a) {
  r.Nested(f.key, [&](const nlohmann::json& v) -> base::Status {
    // The qualified name used in errors, for example ReplayAudit.v2_detector_counts when record is
    // ReplayAudit.
    std::string field = std::string(record) + "." + f.key;
    // Without this check items() would also walk an array, and its positions "0", "1" and so on
    // would end up as detector names.
    if (!v.is_object()) return std::unexpected(base::JSONTypeError(v, "field " + field, "map[string]int"));
    base::FieldReader counts(v, field);
    // The index operator creates the entry with 0 before Int runs, so Int has a place to write to,
    // and a name stays in the map even if its value cannot be read.
    for (const auto& [name, n] : v.items()) counts.Int(name.c_str(), a.V2DetectorCounts[name]);
    // The loop looks at no result of its own, so the outcome of reading the counts reaches the
    // caller only through this status.
    return counts.Done();
  });
}

// The detector counts need a custom writer and reader because their keys are data, not a fixed set
// of members. They also differ from top_clusters when empty: the counts stay an object, the list
// becomes null.
constexpr auto kReplayAudit = base::Record<ReplayAudit>(
    "ReplayAudit", Field<&ReplayAudit::FileName>("file_name"), Field<&ReplayAudit::TrackLayout>("track_layout"),
    Field<&ReplayAudit::SessionID>("session_id"), Field<&ReplayAudit::Timestamp>("timestamp", Emit::kOmitEmpty),
    Field<&ReplayAudit::FrameCount>("frame_count"), Field<&ReplayAudit::DurationSec>("duration_sec"),
    Field<&ReplayAudit::DriverCount>("driver_count"), Field<&ReplayAudit::ProtesterCarIdx>("protester_car_idx"),
    Field<&ReplayAudit::ProtesterCarNumber>("protester_car_number"),
    Field<&ReplayAudit::ProtesterName>("protester_name", Emit::kOmitEmpty),
    Field<&ReplayAudit::ProtesterCustID>("protester_cust_id", Emit::kOmitEmpty),
    Field<&ReplayAudit::PlayerInputsFrames>("player_inputs_frames"),
    Field<&ReplayAudit::PlayerStateFrames>("player_state_frames"),
    Field<&ReplayAudit::PlayerSpeedKPHMin>("player_speed_kph_min"),
    Field<&ReplayAudit::PlayerSpeedKPHMax>("player_speed_kph_max"), Field<&ReplayAudit::RawDLatP95>("raw_dlat_p95"),
    Field<&ReplayAudit::RawDLatMax>("raw_dlat_max"), Field<&ReplayAudit::RelDLatP95>("rel_dlat_p95"),
    Field<&ReplayAudit::RelDLatMax>("rel_dlat_max"),
    base::Custom<ReplayAudit>("v2_detector_counts", writeDetectorCounts, readDetectorCounts),
    Field<&ReplayAudit::V2TotalFindings>("v2_total_findings"), Field<&ReplayAudit::ClusterCount>("cluster_count"),
    base::List<&ReplayAudit::TopClusters, kIncidentCluster>("top_clusters", Emit::kNullWhenEmpty));

}  // namespace

Json FindingSummaryJson(const FindingSummary& s) { return base::WriteRecord(kFindingSummary, s); }
Json IncidentClusterJson(const IncidentCluster& c) { return base::WriteRecord(kIncidentCluster, c); }
// Nested clusters and findings are written from their own tables, not through the two functions
// above, so special handling added to those functions would not show up in the report.
Json ReplayAuditJson(const ReplayAudit& a) { return base::WriteRecord(kReplayAudit, a); }

base::Result<ReplayAudit> ReplayAuditFromJson(const nlohmann::json& j) {
  ReplayAudit a;
  // On an error the partly filled record is dropped and only the error is returned, so a caller
  // gets either a report that was read to the end or none.
  if (auto st = base::ReadRecord(kReplayAudit, j, a); !st) return std::unexpected(st.error());
  return a;
}

}  // namespace stewdesk::audit
