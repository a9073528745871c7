#include "internal/audit/report.h"

#include <algorithm>
#include <cmath>

#include "internal/audit/car_sample.h"
#include "internal/audit/numeric.h"
#include "internal/audit/parallel.h"
#include "internal/audit/rank_selector.h"
#include "internal/audit/relative_offsets.h"

namespace stewdesk::audit {
namespace {

// Position of the P95 in the ascending order of n values:
// floor(0.95 * (n - 1)).
size_t p95Position(size_t n) {
  return static_cast<size_t>(std::floor(0.95 * static_cast<double>(n - 1)));
}

void lateralStatistics(const DecodedReplay& d, ReplayAudit& a) {
  // Every car but the pace car's slot, valid or not, in the pits or not.
  // The P95 and the maximum of |DLat| and of |relative offset| (an empty
  // list counting as the single value 0) come from a few passes over the
  // frames, each split into chunks on their own threads, instead of lists
  // of every value; the figures do not depend on the order of the values.
  const RelativeOffsets offsets(d);
  const unsigned threads = ThreadsFor(d.Frames.size());
  const size_t chunk = ChunkFrames(d.Frames.size(), threads, 1);
  const size_t parts = (d.Frames.size() + chunk - 1) / chunk;
  RankSelector raw(p95Position);
  RankSelector rel(p95Position);
  while (!raw.Done() || !rel.Done()) {
    std::vector<RankSelector::Pass> rawParts(parts);
    std::vector<RankSelector::Pass> relParts(parts);
    RunTasks(parts, threads, [&](size_t p) {
      RankSelector::Pass& rawOut = rawParts[p] = raw.NewPass();
      RankSelector::Pass& relOut = relParts[p] = rel.NewPass();
      const size_t end = std::min(d.Frames.size(), (p + 1) * chunk);
      for (size_t i = p * chunk; i < end; ++i) {
        ForEachLateral(d.Frames[i], [&](int carIdx, int64_t dlong, double dlat) {
          if (carIdx == 0) return;
          raw.Add(rawOut, std::fabs(dlat));
          if (auto r = offsets.Of(dlong, dlat)) rel.Add(relOut, std::fabs(*r));
        });
      }
    });
    raw.Finish(rawParts);
    rel.Finish(relParts);
  }
  a.RawDLatP95 = roundTo(1, raw.Value());
  a.RawDLatMax = roundTo(1, raw.Max());
  a.RelDLatP95 = roundTo(1, rel.Value());
  a.RelDLatMax = roundTo(1, rel.Max());
}

void playerStatistics(const DecodedReplay& d, ReplayAudit& a) {
  for (const auto& f : d.Frames) {
    if (f.PlayerCarInputs) ++a.PlayerInputsFrames;
    if (!f.PlayerCarState) continue;
    ++a.PlayerStateFrames;
    double kph = PlayerKPH(*f.PlayerCarState);
    // Extremes are stored rounded and compared with the stored value.
    if (!a.PlayerSpeedKPHMin || kph < *a.PlayerSpeedKPHMin) a.PlayerSpeedKPHMin = roundTo(1, kph);
    if (!a.PlayerSpeedKPHMax || kph > *a.PlayerSpeedKPHMax) a.PlayerSpeedKPHMax = roundTo(1, kph);
  }
}

}  // namespace

ReplayAudit BuildReplayAudit(const DecodedReplay& d, const std::vector<Finding>& findings,
                             const std::vector<IncidentCluster>& clusters) {
  ReplayAudit a;
  a.FileName = d.Info.FileName;
  a.TrackLayout = d.Info.TrackLayout;
  a.SessionID = d.Info.SessionID;
  a.Timestamp = d.Info.Timestamp;
  a.FrameCount = static_cast<int>(d.Frames.size());
  if (!d.Frames.empty()) {
    a.DurationSec = roundTo(2, FrameTime(d, static_cast<int>(d.Frames.back().FrameIndex)) -
                                   FrameTime(d, static_cast<int>(d.Frames.front().FrameIndex)));
  }
  a.DriverCount = static_cast<int>(d.DriverByIdx.size());
  a.ProtesterCarIdx = d.ProtesterCarIdx;
  if (d.ProtesterCarIdx) {
    auto it = d.DriverByIdx.find(*d.ProtesterCarIdx);
    if (it != d.DriverByIdx.end()) {
      a.ProtesterCarNumber = it->second.CarNumber;
      a.ProtesterName = it->second.Name;
      a.ProtesterCustID = it->second.CustID;
    }
  }
  if (a.ProtesterName.empty()) a.ProtesterName = d.Info.UserName;
  if (a.ProtesterCustID == 0) a.ProtesterCustID = d.Info.UserID;

  playerStatistics(d, a);
  lateralStatistics(d, a);

  for (const auto& f : findings) ++a.V2DetectorCounts[f.Detector];
  a.V2TotalFindings = static_cast<int>(findings.size());
  a.ClusterCount = static_cast<int>(clusters.size());
  size_t top = std::min(kTopClusters, clusters.size());
  a.TopClusters.assign(clusters.begin(), clusters.begin() + static_cast<std::ptrdiff_t>(top));
  return a;
}

base::Result<AuditResult> AuditReplay(const std::string& path) {
  auto decoded = LoadDecodedReplay(path);
  if (!decoded) return std::unexpected(decoded.error());
  AuditResult r;
  r.Replay = std::move(*decoded);
  r.Findings = DetectV2Findings(r.Replay);
  auto clusters = ClusterFindings(r.Findings, r.Replay.STKeys, r.Replay.STMap,
                                  r.Replay.ProtesterCarIdx, kClusterGapFrames);
  r.Audit = BuildReplayAudit(r.Replay, r.Findings, clusters);
  return r;
}

base::Json ReplayAuditJson(const ReplayAudit& a) {
  using base::Json;
  auto optInt = [](const std::optional<int64_t>& v) { return v ? Json::Int(*v) : Json::Null(); };
  auto optDouble = [](const std::optional<double>& v) {
    return v ? Json::Double(*v) : Json::Null();
  };
  Json j = Json::MakeObject();
  j.Add("file_name", Json::Str(a.FileName));
  j.Add("track_layout", Json::Str(a.TrackLayout));
  j.Add("session_id", Json::Int(a.SessionID));
  if (!a.Timestamp.empty()) j.Add("timestamp", Json::Str(a.Timestamp));
  j.Add("frame_count", Json::Int(a.FrameCount));
  j.Add("duration_sec", Json::Double(a.DurationSec));
  j.Add("driver_count", Json::Int(a.DriverCount));
  j.Add("protester_car_idx", optInt(a.ProtesterCarIdx));
  j.Add("protester_car_number", optInt(a.ProtesterCarNumber));
  if (!a.ProtesterName.empty()) j.Add("protester_name", Json::Str(a.ProtesterName));
  if (a.ProtesterCustID != 0) j.Add("protester_cust_id", Json::Int(a.ProtesterCustID));
  j.Add("player_inputs_frames", Json::Int(a.PlayerInputsFrames));
  j.Add("player_state_frames", Json::Int(a.PlayerStateFrames));
  j.Add("player_speed_kph_min", optDouble(a.PlayerSpeedKPHMin));
  j.Add("player_speed_kph_max", optDouble(a.PlayerSpeedKPHMax));
  j.Add("raw_dlat_p95", Json::Double(a.RawDLatP95));
  j.Add("raw_dlat_max", Json::Double(a.RawDLatMax));
  j.Add("rel_dlat_p95", Json::Double(a.RelDLatP95));
  j.Add("rel_dlat_max", Json::Double(a.RelDLatMax));
  Json counts = Json::MakeObject();
  for (const auto& [name, n] : a.V2DetectorCounts) counts.Add(name, Json::Int(n));
  j.Add("v2_detector_counts", std::move(counts));
  j.Add("v2_total_findings", Json::Int(a.V2TotalFindings));
  j.Add("cluster_count", Json::Int(a.ClusterCount));
  j.Add("top_clusters",
        a.TopClusters.empty() ? Json::Null() : Json::ArrayOf(a.TopClusters, IncidentClusterJson));
  return j;
}

}  // namespace stewdesk::audit
