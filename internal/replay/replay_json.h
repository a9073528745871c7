// JSON forms of the replay records (snake_case keys, members in declaration
// order; optional frame parts and an empty car list are omitted).
#pragma once

#include "internal/base/json.h"
#include "internal/replay/frame_data.h"
#include "internal/replay/replay_info.h"

namespace stewdesk::replay {

base::Json ToJson(const QuickEntry& q);
base::Json ToJson(const Driver& d);
// quick_entries and drivers are [] when empty; session_phases and assets null.
base::Json ToJson(const ReplayInfo& info);
base::Json ToJson(const CarState& c);
base::Json ToJson(const PlayerCarInputs& p);
base::Json ToJson(const PlayerCarState& p);
base::Json ToJson(const SessionTime& s);
base::Json ToJson(const FrameData& f);

}  // namespace stewdesk::replay
