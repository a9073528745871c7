// Findings of the incident detectors: one record per moment worth a
// steward's look, with the detector's name, where it happened, which cars
// and how severe.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "internal/audit/decoded_replay.h"
#include "internal/base/json.h"

namespace stewdesk::audit {

// Detector names, in the order the detectors are evaluated.
inline constexpr char kSpinV2[] = "spin_v2";
inline constexpr char kSuddenDecelV2[] = "sudden_decel_v2";
inline constexpr char kExtremeOfftrackJump[] = "extreme_offtrack_jump";
inline constexpr char kUnsafeRejoinV2[] = "unsafe_rejoin_v2";
inline constexpr char kWrongDirectionV2[] = "wrong_direction_v2";
inline constexpr char kProximityV2[] = "proximity_v2";
inline constexpr char kRollAnomalyV2[] = "roll_anomaly_v2";
inline constexpr char kPlayerImpactDecel[] = "player_impact_decel";
inline constexpr char kPlayerHardBrake[] = "player_hard_brake";
inline constexpr char kPlayerSpin[] = "player_spin";

// One evidence value: a whole number, a number, a flag or a list of car
// indices (written as null when empty).
using EvidenceValue = std::variant<int64_t, double, bool, std::vector<int64_t>>;
using EvidenceMap = std::map<std::string, EvidenceValue>;  // keys ascending

struct Finding {
  std::string Detector;
  int Frame = 0;           // frame the finding is anchored at
  double SessionTime = 0;  // InterpTime of Frame, not rounded
  int64_t CarIdx = 0;
  std::optional<int64_t> OtherCarIdx;  // omitted from JSON when absent
  double Severity = 0;
  std::string Description;
  EvidenceMap Evidence;  // omitted from JSON when empty
};

// {"detector", "frame", "session_time", "car_idx", "other_car_idx"?,
//  "severity", "description", "evidence"?}
base::Json FindingJson(const Finding& f);

// Runs every detector over the replay. The result is sorted by Frame with a
// stable sort over the order of production: stage by stage in detector
// order, per-car stages car by car in ascending car index, and inside a
// car observation by observation. Never fails; missing data (no baseline,
// no protester, no player car state) silently disables the rules needing it.
// Long replays are scanned on several threads; the result is the same.
std::vector<Finding> DetectV2Findings(const DecodedReplay& d);

}  // namespace stewdesk::audit
