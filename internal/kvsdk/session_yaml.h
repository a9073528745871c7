// A line scanner for the simulator's session text: top-level section names
// at column 0, their keys indented by exactly one space, list items
// introduced by "- ". Not a general YAML reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/kvsdk/payload.h"

namespace stewdesk::kvsdk {

struct SessionSummary {
  std::string TrackDisplayName;
  std::string TrackConfigName;
  int SessionID = 0;
  int SubSessionID = 0;
  std::vector<CameraGroup> CameraGroups;  // only groups with a name
  std::vector<DriverEntry> Drivers;       // every driver item, pace car included
};

SessionSummary ParseSessionYAML(std::string_view text);

// The "CarSetup" section (its "CarSetup:" line included) up to the next
// top-level section, at most 65,536 bytes of whole lines, trimmed; empty
// when the text has none.
std::string ExtractCarSetupYAML(std::string_view text);

struct KeyValue {
  std::string key;
  std::string value;  // trimmed, one pair of matching quotes removed
  bool ok = false;    // false when the line has no ":" or starts with it
};
KeyValue splitKV(std::string_view line);

// Encodes a car number for the camera command, keeping leading zeros
// distinct: "7" → 7, "07" → 2007, "007" → 3007, "00" → 2000; text that is
// not a decimal integer gives 0.
int PadCarNum(std::string_view carNumber);

}  // namespace stewdesk::kvsdk
