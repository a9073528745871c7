// Sampling of the window's frames into telemetry rows: the CSV table and
// the Markdown rows of the dossier's two tables come from one pass.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/audit/decoded_replay.h"
#include "internal/audit/report.h"

namespace stewdesk::protest {

struct TelemetrySamples {
  std::string CSV;                         // header and every sampled row
  std::vector<std::string> ProtesterRows;  // Markdown rows, all of them
  std::vector<std::string> NearbyRows;     // Markdown rows, all of them
};

// Frames start..end: every 6th frame within 75 frames of the peak, every
// 15th elsewhere (counted from start), and the peak itself. Each sampled
// frame gives a protester row (when it has player inputs and state) and a
// row per remote car of the selected set, in the frame's order. Nearby
// Markdown rows are kept for the accused car and for frames near the peak.
TelemetrySamples SampleTelemetry(const audit::ReplayAudit& audit, const audit::DecodedReplay& replay,
                                 int startFrame, int peakFrame, int endFrame,
                                 std::optional<int64_t> accusedCarIdx, const std::vector<int64_t>& selected);

}  // namespace stewdesk::protest
