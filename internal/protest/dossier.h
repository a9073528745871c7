// The anonymised dossier for the stewards (dossier.md) and the sampled
// telemetry behind it (telemetry.csv). Cars appear by race number, car index
// and model, never by driver; every free text (the narrative, the window
// rationale, the track layout and car model) goes through sanitizeText,
// because a language model reads the dossier too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/audit/decoded_replay.h"
#include "internal/audit/report.h"
#include "internal/protest/draft.h"

namespace stewdesk::protest {

struct Dossier {
  std::string Markdown;  // dossier.md
  std::string CSV;       // telemetry.csv
};

// Both documents for the window (start, peak, end) with its rationale and
// the accused car settled by window selection. Never fails.
Dossier BuildAnonymizedDossier(const audit::ReplayAudit& audit, const audit::DecodedReplay& replay,
                               int startFrame, int peakFrame, int endFrame, std::string_view rationale,
                               std::optional<int64_t> accusedCarIdx, const ProtestDraft& draft);

// The cars whose rows the dossier shows, for frames first..last. With a
// focal car: the focal car, then the limit - 1 cars that came closest to it
// along the track (smallest DLong gap, then car index). Without: the limit
// cars present in most frames (then car index), the protester excluded.
// Car 0 and cars in the pit lane never count.
std::vector<int64_t> nearbyRemoteCars(const audit::DecodedReplay& replay, int first, int last,
                                      std::optional<int64_t> focalCarIdx, size_t limit);

// "[ROLE] Car #28 (car_idx=5, model)"; "idx=<n>" instead of "#<number>"
// and "unknown_car" for the model when the roster lacks the car; "unknown"
// without a car. The model is the last part of the roster's car path,
// sanitised like the narrative.
std::string carLabel(const audit::DecodedReplay& replay, std::optional<int64_t> carIdx,
                     std::string_view role);

// The ticket the dossier's title names: the file name up to its first "_",
// or "unknown" when that is not 1-64 letters, digits, "_" or "-".
std::string dossierTicket(std::string_view fileName);

}  // namespace stewdesk::protest
