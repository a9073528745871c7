// The steward checks: a protest's evidence against an evidence profile, in
// a fixed order, each with a status, a message in a driver's words and,
// where there is one, the fix. Messages name cars by number only.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/json.h"
#include "internal/steward/evidence.h"
#include "internal/steward/profile.h"

namespace stewdesk::steward {

enum class CheckStatus { kPass, kWarn, kFail };
std::string_view StatusName(CheckStatus s);  // "pass", "warn", "fail"

// What the Studio's wizard can do about a failed check in one click.
struct FixAction {
  enum class Kind { kNone, kWiden, kTick } Kind = Kind::kNone;
  int StartFrame = 0, PeakFrame = 0, EndFrame = 0;  // kWiden: the new window (set by hand)
  std::string Shot;                                 // kTick: the shot name to tick
};

struct Check {
  std::string Id;  // "context_before", "context_after", "angles", "real_speed", "narrative", "deadline", "integrity"
  CheckStatus Status = CheckStatus::kPass;
  std::string Message;
  std::string Fix;  // empty when there is none
  FixAction Action;
};

struct CheckReport {
  std::string Profile;
  bool Ok = true;  // no check failed
  std::vector<Check> Checks;
};

// How many checks of the report failed.
size_t FailedChecks(const CheckReport& r);

// The longest clip the planner records (a window set by hand).
inline constexpr double kMaxClipSec = 30;

// Runs the checks in order: context_before, context_after, angles,
// real_speed, and for a package also narrative, deadline and integrity.
// now is what the deadline is measured against.
CheckReport RunChecks(const EvidenceProfile& profile, const Evidence& ev,
                      std::chrono::system_clock::time_point now);

// {"profile", "ok", "checks": [{"id", "status", "message", "fix"}]}, fix
// left out when empty; withActions adds "action" for the Studio.
base::Json ReportToJson(const CheckReport& r, bool withActions = false);

// One line per check: "PASS context_before: 12.0 s before the impact
// (profile standard asks 10 s)", the fix after " Fix: ".
std::string ReportText(const CheckReport& r);

// The replay's time stamp as a point in time: RFC 3339 ("2023-11-02T08:15:00Z",
// offsets and fractions allowed) or the C library's form with a zone
// ("Sat Mar  2 21:04:55 2024 +0100"); nullopt for anything else.
std::optional<std::chrono::system_clock::time_point> ParseReplayTime(std::string_view text);

}  // namespace stewdesk::steward
