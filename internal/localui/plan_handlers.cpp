// The plan endpoint: the planning chain on a draft, as the wizard shows it.
#include "internal/localui/handlers.h"
#include "internal/localui/plan_draft.h"
#include "internal/localui/replay_path.h"
#include "internal/localui/replies.h"
#include "internal/localui/server.h"
#include "internal/audit/timeline.h"
#include "internal/protest/shot_list.h"
#include "internal/replay/replay_json.h"

namespace stewdesk::localui {

// Decodes the body, plans, then writes the parts of the plan as one JSON object. Each failing step
// answers and returns at once, so the plan is only read after it succeeded.
void handlePlan(Server& s, const Request& req, Response& resp) {
  auto body = decodeJSONBody(req);
  if (!body) return writeErr(resp, 400, "invalid JSON");
  auto draft = protest::DraftFromJson(*body);
  if (!draft) return writeErr(resp, 400, "invalid JSON");
  // Changes the local draft as well; the answer is built from the plan alone.
  auto plan = buildPlanFromDraft(s, *draft);
  if (!plan) return writeReplayError(resp, plan.error());

  base::Json drivers = base::Json::MakeArray();
  for (const auto& d : plan->Replay.Info.Drivers) {
    // Pace car and spectators are left out, so a position in this array is not a car index.
    if (!d.IsPaceCar() && !d.IsSpectator()) drivers.Push(replay::ToJson(d));
  }
  base::Json b = base::Json::MakeObject();
  b.Add("audit", audit::ReplayAuditJson(plan->Audit));
  b.Add("window", protest::ShotWindowToJson(plan->Window));
  b.Add("shot_list", protest::ShotListToJson(plan->List));
  b.Add("dossier_md", base::Json::Str(plan->DossierMarkdown));
  // The series follows the accused car as the plan settled it.
  b.Add("timeline", audit::TimelineJson(audit::TimelineSeries(&plan->Replay, plan->AccusedCarIdx)));
  b.Add("replay_timestamp", base::Json::Str(plan->Replay.Info.Timestamp));
  // Null when the replay yields no protester; the key is present either way.
  b.Add("protester_car_idx",
        plan->Replay.ProtesterCarIdx ? base::Json::Int(*plan->Replay.ProtesterCarIdx) : base::Json::Null());
  b.Add("drivers", std::move(drivers));
  writeJSON(resp, 200, b);
}

}  // namespace stewdesk::localui
