// The roster a scenario gets: the pace car at index 0 (customer id -1),
// cars 1..Cars with names, numbers and cars, optionally a spectator at 63.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/rpywriter/rpywriter.h"

namespace stewdesk::rpywriter {

struct RosterEntry {
  int CarIdx = 0;
  int64_t CustID = 0;
  std::string Name;
  int64_t KvScore = 0;
  int64_t CarNumber = 0;
  std::string CarPath;
  std::string AbbrevName;
  int64_t CarID = 0;
  int64_t ClassID = 0;
};

std::vector<RosterEntry> BuildRoster(const Scenario& sc);

}  // namespace stewdesk::rpywriter
