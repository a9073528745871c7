/*
 * Turns a wizard draft into a plan: buildPlanFromDraft resolves the replay path, then planDraft
 * settles the draft's fields in place and hands both to AssemblePlan.
 */
#include "internal/localui/plan_draft.h"

#include "internal/base/quote.h"
#include "internal/localui/replay_path.h"
#include "internal/protest/violation.h"

namespace stewdesk::localui {

base::Result<protest::Plan> planDraft(const std::string& resolvedReplayPath, protest::ProtestDraft& draft) {
  if (draft.ViolationType.empty()) draft.ViolationType = std::string(protest::kOther);
  if (!protest::IsKnownViolation(draft.ViolationType)) {
    return base::Fail("unsupported violation_type " + base::Quote(draft.ViolationType));
  }
  // Cleared before assembly, so a protester named by the page cannot influence the plan.
  draft.ProtesterCarIdx.reset();
  return protest::AssemblePlan(resolvedReplayPath, draft);
}

base::Result<protest::Plan> buildPlanFromDraft(const Server& s, protest::ProtestDraft& draft) {
  auto path = resolveReplayPath(s, draft.ReplayPath);
  if (!path) return std::unexpected(path.error());
  return planDraft(*path, draft);
}

}  // namespace stewdesk::localui
