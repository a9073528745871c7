// Plan assembly: the chain every plan runs — audit the replay, select the
// incident window, build the shot list, build the dossier. The plan command
// and the Studio's plan and render endpoints share it.
#pragma once

#include <optional>
#include <string>

#include "internal/audit/report.h"
#include "internal/base/error.h"
#include "internal/protest/draft.h"
#include "internal/protest/shot_list.h"

namespace stewdesk::protest {

struct Plan {
  audit::ReplayAudit Audit;
  audit::DecodedReplay Replay;
  ShotWindow Window;  // the list's window, with its rationale
  ShotList List;
  std::string DossierMarkdown;
  std::string TelemetryCSV;
  std::optional<int64_t> AccusedCarIdx;  // as window selection settled it
};

// Audits the replay at replayPath (its error is returned unchanged) and
// plans it for the draft; an accused the replay's roster does not hold is
// refused (CheckAccusedInRoster).
base::Result<Plan> AssemblePlan(const std::string& replayPath, const ProtestDraft& draft);

// Refuses a named accused car index that is not in the replay's roster
// (spectators excluded): "accused car index 999 is not a car of x.rpy (its
// car indices: 0-19)". Absent is fine: the planner then chooses.
base::Status CheckAccusedInRoster(const audit::DecodedReplay& replay, std::optional<int64_t> accused);

// Plans a replay that is already audited (callers that hold an audit).
Plan PlanAudited(audit::ReplayAudit audit, audit::DecodedReplay replay, const ProtestDraft& draft);

}  // namespace stewdesk::protest
