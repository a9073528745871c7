// The audit report of one replay: what it is, who recorded it, how much
// player data it holds, lateral statistics, detector counts and the best
// incident clusters.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/audit/cluster.h"
#include "internal/audit/decoded_replay.h"
#include "internal/audit/finding.h"
#include "internal/base/error.h"
#include "internal/base/json.h"

namespace stewdesk::audit {

inline constexpr size_t kTopClusters = 6;

struct ReplayAudit {
  std::string FileName;
  std::string TrackLayout;
  int64_t SessionID = 0;
  std::string Timestamp;  // omitted when empty
  int FrameCount = 0;
  double DurationSec = 0;
  int DriverCount = 0;
  std::optional<int64_t> ProtesterCarIdx;     // null when absent
  std::optional<int64_t> ProtesterCarNumber;  // null when absent
  std::string ProtesterName;                  // omitted when empty
  int64_t ProtesterCustID = 0;                // omitted when 0
  int PlayerInputsFrames = 0;
  int PlayerStateFrames = 0;
  std::optional<double> PlayerSpeedKPHMin;  // null when no player state
  std::optional<double> PlayerSpeedKPHMax;
  double RawDLatP95 = 0;
  double RawDLatMax = 0;
  double RelDLatP95 = 0;
  double RelDLatMax = 0;
  std::map<std::string, int> V2DetectorCounts;  // {} when none
  int V2TotalFindings = 0;
  int ClusterCount = 0;
  std::vector<IncidentCluster> TopClusters;  // null when none
};

base::Json ReplayAuditJson(const ReplayAudit& a);

// Everything one audit run produces, so that callers need not decode twice.
struct AuditResult {
  ReplayAudit Audit;
  DecodedReplay Replay;
  std::vector<Finding> Findings;  // every finding, by frame
};

// Decodes the replay at path, runs the detectors and the clustering and
// condenses them into a report. Errors of LoadDecodedReplay unchanged;
// running out of memory on the way is "audit <path>: out of memory".
base::Result<AuditResult> AuditReplay(const std::string& path);

// The report of a replay that is already decoded, with its findings.
ReplayAudit BuildReplayAudit(const DecodedReplay& d, const std::vector<Finding>& findings,
                             const std::vector<IncidentCluster>& clusters);

}  // namespace stewdesk::audit
