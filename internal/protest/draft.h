// ProtestDraft: what the user asks for, as the Studio page posts it or as
// the plan command builds it from flags.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/json.h"

namespace stewdesk::protest {

struct ProtestDraft {
  std::string ReplayPath;
  std::optional<int64_t> AccusedCarIdx;    // absent: the planner chooses
  std::optional<int64_t> ProtesterCarIdx;  // planners leave it absent
  int64_t SubSessionID = 0;
  std::string ReplayTimestamp;
  std::string ViolationType;
  std::string Description;
  std::optional<int> WindowStartFrame;
  std::optional<int> WindowPeakFrame;
  std::optional<int> WindowEndFrame;
  bool WindowUserOverride = false;
  std::vector<std::string> EnabledAngles;  // empty: every shot of the set
  std::vector<double> SnapshotFracs;       // fractions or percentages
  bool SkipSnapshots = false;
  std::optional<bool> IncludeSlowMo;  // absent counts as true
  bool IgnoreSimMismatch = false;
};

// The JSON form: "accused_car_idx" always written (null when absent), the
// other optional members omitted when empty.
base::Json DraftToJson(const ProtestDraft& d);

// Decodes a draft; unknown members are ignored, missing ones stay empty,
// null counts as missing. A member of the wrong type is an error.
base::Result<ProtestDraft> DraftFromJson(const nlohmann::json& j);
base::Result<ProtestDraft> ParseProtestDraft(std::string_view json);

}  // namespace stewdesk::protest
