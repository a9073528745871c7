#include "internal/audit/report.h"

#include <algorithm>
#include <cmath>
#include <new>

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
      // Each thread counts into records of its own and stores them once at
      // the end: the records lie side by side in the lists, and updating
      // them there for every value had the threads contend for the cache
      // lines they share (a quarter of the speed on 15 cores).
      RankSelector::Pass rawOut = raw.NewPass();
      RankSelector::Pass relOut = rel.NewPass();
      const size_t end = std::min(d.Frames.size(), (p + 1) * chunk);
      for (size_t i = p * chunk; i < end; ++i) {
        ForEachLateral(d.Frames[i], [&](int carIdx, int64_t dlong, double dlat) {
          if (carIdx == 0) return;
          raw.Add(rawOut, std::fabs(dlat));
          if (auto r = offsets.Of(dlong, dlat)) rel.Add(relOut, std::fabs(*r));
        });
      }
      rawParts[p] = std::move(rawOut);
      relParts[p] = std::move(relOut);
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

}  // namespace stewdesk::audit
