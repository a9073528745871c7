// Car numbers and the anonymous captions burnt into each clip: cars are
// named by race number and role, never by driver.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/audit/decoded_replay.h"

namespace stewdesk::protest {

// The roster's race number of the car as decimal text; empty when the index
// is absent or the roster lacks the car.
std::string carNumberText(const audit::DecodedReplay& replay, std::optional<int64_t> carIdx);

struct CaptionInput {
  std::string_view violation;  // the draft's violation type
  std::string_view shotName;
  std::string_view label;
  std::string_view cameraGroup;
  std::optional<int64_t> followedCar;
  std::optional<int64_t> protesterCar;
  std::optional<int64_t> accusedCar;  // as window selection settled it
  bool accusedNamedByUser = false;    // the draft named the accused itself
  bool slowMotion = false;
};

// One or two lines: "<title> | <label> - Focus: <focus>[ [0.25x SLOW-MO]]"
// and, when a number is known, "Protester/Submitter: Car #17  |  Accused:
// Car #28" ("Focal" instead of "Accused" when the planner chose the car).
std::vector<std::string> buildShotCaptionLines(const audit::DecodedReplay& replay, const CaptionInput& in);

}  // namespace stewdesk::protest
