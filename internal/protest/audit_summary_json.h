// Reading an audit report back from its JSON form, as protest.json embeds
// it under "audit_summary".
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "internal/audit/report.h"
#include "internal/base/error.h"

namespace stewdesk::protest {

// The inverse of audit::ReplayAuditJson, with FieldReader's lenient rules.
base::Result<audit::ReplayAudit> ReplayAuditFromJson(const nlohmann::json& j);

}  // namespace stewdesk::protest
