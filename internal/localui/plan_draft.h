// The Studio's planning step, shared by the plan and render endpoints: the
// violation checked, the protester left to the replay, then the same plan
// assembly the plan command runs.
#pragma once

#include <string>

#include "internal/base/error.h"
#include "internal/protest/draft.h"
#include "internal/protest/plan.h"

namespace stewdesk::localui {

struct Server;

// Plans the draft on a replay path that is already resolved. An empty
// violation plans as "other"; one outside the list fails with
// "unsupported violation_type %q". The draft is changed the way planning
// saw it (violation filled in, protester cleared), so a caller that records
// the package keeps the same values.
base::Result<protest::Plan> planDraft(const std::string& resolvedReplayPath, protest::ProtestDraft& draft);

// The plan and render endpoints' first step: the draft's replay resolved
// inside the replay folder, then planDraft.
base::Result<protest::Plan> buildPlanFromDraft(const Server& s, protest::ProtestDraft& draft);

}  // namespace stewdesk::localui
