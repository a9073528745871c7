// Matching the views of a protest against the views a profile asks for,
// and saying in a driver's words which view that is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/protest/shots.h"
#include "internal/steward/evidence.h"
#include "internal/steward/profile.h"

namespace stewdesk::steward {

// The views that show the rule's car from one of its camera groups (at any
// speed). Camera groups compare ignoring letter case.
std::vector<const View*> MatchingViews(const AngleRule& rule, const Evidence& ev);

// "the accused car #28 from its cockpit", "your car #17 from Chase, Far
// Chase or Rear Chase", "an overview from Chopper or Blimp".
std::string DescribeRule(const AngleRule& rule, const Evidence& ev);

// Whether the shot of a violation's set, once planned, gives the rule's view.
bool SetShotGives(const protest::SetShot& shot, const AngleRule& rule, const Evidence& ev);

std::string JoinText(const std::vector<std::string>& parts, std::string_view sep);

}  // namespace stewdesk::steward
