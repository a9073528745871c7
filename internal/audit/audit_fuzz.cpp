// libFuzzer target: bytes as a replay file, through the reader and the
// whole audit (detectors, clustering, report, timeline). Nothing may
// crash, hang or read outside the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/audit/cluster.h"
#include "internal/audit/decoded_replay.h"
#include "internal/audit/finding.h"
#include "internal/audit/report.h"
#include "internal/audit/timeline.h"
#include "internal/base/json.h"

using namespace stewdesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view image(reinterpret_cast<const char*>(data), size);
  auto d = audit::DecodeReplayImage("fuzz.rpy", image);
  if (!d) return 0;
  auto findings = audit::DetectV2Findings(*d);
  auto clusters = audit::ClusterFindings(findings, d->STKeys, d->STMap, d->ProtesterCarIdx,
                                         audit::kClusterGapFrames);
  auto report = audit::BuildReplayAudit(*d, findings, clusters);
  std::string out = base::MarshalForOutput(audit::ReplayAuditJson(report));
  for (const auto& f : findings) out += base::MarshalCompactLine(audit::FindingJson(f));
  std::optional<int64_t> focal;
  if (!clusters.empty()) focal = clusters.front().PrimaryCarIdx;
  out += base::MarshalCompactLine(audit::TimelineJson(audit::TimelineSeries(&*d, focal)));
  volatile size_t sink = out.size();
  (void)sink;
  return 0;
}
