// The rpywriter command: writes a synthetic replay file.
//
//   rpywriter --out FILE [--demo] [--cars N] [--seconds S] [--seed K]
//             [--lap METRES] [--session-id ID] [--track TEXT]
//             [--player-car IDX] [--stream-pad 12|16] [--no-schema]
//             [--spectator] [--events LIST] [--pits LIST]
//
// LIST items are separated by ",": an event is
// kind:car:frame[:duration[:magnitude[:other]]] with kind one of spin,
// decel-brake, decel-nobrake, jump, rejoin, pack, side, roll, shock, ebrake,
// yaw (0 for duration or magnitude means the kind's default); a pit stop is
// car:frame[:duration]. --demo starts from the demo preset (other options
// given override it).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "tools/rpywriter/rpywriter.h"

namespace stewdesk::rpywriter {

base::Result<std::vector<Event>> ParseEvents(const std::string& list);
base::Result<std::vector<PitStop>> ParsePitStops(const std::string& list);

base::Status RunCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err);

}  // namespace stewdesk::rpywriter
