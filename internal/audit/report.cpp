#include "internal/audit/report.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "internal/audit/car_sample.h"
#include "internal/audit/numeric.h"
#include "internal/audit/parallel.h"
#include "internal/audit/relative_offsets.h"

namespace stewdesk::audit {
namespace {

// P95 (the element at position floor(0.95 * (n - 1)) of the sorted list)
// and maximum of the values, each rounded to 1 decimal; an empty list
// counts as the single value 0. Reorders the values.
std::pair<double, double> percentile95AndMax(std::vector<double>& values) {
  if (values.empty()) values.push_back(0);
  size_t pos = static_cast<size_t>(std::floor(0.95 * static_cast<double>(values.size() - 1)));
  // Selecting the element gives the same value as sorting the whole list.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(pos), values.end());
  double p95 = values[pos];
  double max = *std::max_element(values.begin() + static_cast<std::ptrdiff_t>(pos), values.end());
  return {roundTo(1, p95), roundTo(1, max)};
}

void lateralStatistics(const DecodedReplay& d, ReplayAudit& a) {
  // Every car but the pace car's slot, valid or not, in the pits or not.
  // Chunks of frames are collected on their own threads, each into its own
  // region of one list (sized by the chunk's car records), and the regions
  // are then closed up; the statistics do not depend on the order.
  const RelativeOffsets offsets(d);
  const unsigned threads = ThreadsFor(d.Frames.size());
  const size_t chunk = ChunkFrames(d.Frames.size(), threads, 1);
  const size_t parts = (d.Frames.size() + chunk - 1) / chunk;
  std::vector<size_t> start(parts + 1, 0);
  for (size_t p = 0; p < parts; ++p) {
    start[p + 1] = start[p];
    for (size_t i = p * chunk; i < std::min(d.Frames.size(), (p + 1) * chunk); ++i) {
      start[p + 1] += d.Frames[i].RemoteCars.size();
    }
  }
  std::vector<double> raw(start[parts]);
  std::vector<double> rel(start[parts]);
  std::vector<size_t> rawCount(parts, 0);
  std::vector<size_t> relCount(parts, 0);
  RunTasks(parts, threads, [&](size_t p) {
    std::vector<CarSample> cars;
    double* rawOut = raw.data() + start[p];
    double* relOut = rel.data() + start[p];
    size_t nRaw = 0;
    size_t nRel = 0;
    for (size_t i = p * chunk; i < std::min(d.Frames.size(), (p + 1) * chunk); ++i) {
      FrameSamples(d.Frames[i], cars);
      for (const auto& c : cars) {
        if (c.CarIdx == 0) continue;
        rawOut[nRaw++] = std::fabs(c.DLat);
        if (auto r = offsets.Of(c.DLong, c.DLat)) relOut[nRel++] = std::fabs(*r);
      }
    }
    rawCount[p] = nRaw;
    relCount[p] = nRel;
  });
  auto closeUp = [&](std::vector<double>& v, const std::vector<size_t>& count) {
    size_t n = 0;
    for (size_t p = 0; p < parts; ++p) {
      std::copy(v.begin() + static_cast<std::ptrdiff_t>(start[p]),
                v.begin() + static_cast<std::ptrdiff_t>(start[p] + count[p]),
                v.begin() + static_cast<std::ptrdiff_t>(n));
      n += count[p];
    }
    v.resize(n);
  };
  RunTasks(2, threads, [&](size_t which) {
    if (which == 0) {
      closeUp(raw, rawCount);
      std::tie(a.RawDLatP95, a.RawDLatMax) = percentile95AndMax(raw);
    } else {
      closeUp(rel, relCount);
      std::tie(a.RelDLatP95, a.RelDLatMax) = percentile95AndMax(rel);
    }
  });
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
  // A replay too large for the memory left is an error like any other,
  // never an abort of the whole program.
  try {
    auto decoded = LoadDecodedReplay(path);
    if (!decoded) return std::unexpected(decoded.error());
    AuditResult r;
    r.Replay = std::move(*decoded);
    r.Findings = DetectV2Findings(r.Replay);
    auto clusters = ClusterFindings(r.Findings, r.Replay.STKeys, r.Replay.STMap,
                                    r.Replay.ProtesterCarIdx, kClusterGapFrames);
    r.Audit = BuildReplayAudit(r.Replay, r.Findings, clusters);
    return r;
  } catch (const std::bad_alloc&) {
    return base::Fail("audit " + path + ": out of memory");
  }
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
