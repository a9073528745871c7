// Grouping of findings into candidate incidents, with the cars most
// involved, a score and a ranking.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/audit/finding.h"
#include "internal/base/json.h"

namespace stewdesk::audit {

// The gap in frames the audit clusters with.
inline constexpr int kClusterGapFrames = 90;
// Findings this close join a cluster whatever their cars.
inline constexpr int kClusterAnyCarFrames = 35;
inline constexpr size_t kTopFindingsPerCluster = 5;

struct FindingSummary {
  std::string Detector;
  int Frame = 0;
  double TimeSec = 0;  // SessionTime rounded to 2 decimals
  int64_t CarIdx = 0;
  std::optional<int64_t> OtherCarIdx;  // omitted from JSON when absent
  double Severity = 0;
  std::string Description;
};

struct IncidentCluster {
  int ClusterID = 0;  // 1-based, in order of creation
  int StartFrame = 0;
  int EndFrame = 0;
  int PeakFrame = 0;
  double StartTimeSec = 0;
  double EndTimeSec = 0;
  double PeakTimeSec = 0;
  std::optional<int64_t> PrimaryCarIdx;
  std::optional<int64_t> SecondaryCarIdx;
  bool InvolvesProtester = false;
  std::vector<std::string> Detectors;  // distinct, ascending
  int FindingCount = 0;
  double Score = 0;
  std::string Summary;
  std::vector<FindingSummary> TopFindings;  // up to 5, severity descending
};

base::Json FindingSummaryJson(const FindingSummary& s);
base::Json IncidentClusterJson(const IncidentCluster& c);

// Groups the findings greedily in frame order: a finding joins the most
// recently created group whose latest member is at most gapFrames before
// it and either shares a car with it or is at most 35 frames before it.
// Returns the clusters ranked by Score descending; clusters of equal score
// keep their creation order (ClusterID ascending). Top findings of equal
// severity keep their order of membership.
std::vector<IncidentCluster> ClusterFindings(const std::vector<Finding>& findings,
                                             const std::vector<int>& stKeys,
                                             const std::map<int, double>& stMap,
                                             std::optional<int64_t> protesterCarIdx, int gapFrames);

}  // namespace stewdesk::audit
