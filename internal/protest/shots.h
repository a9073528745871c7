// The shot list builder: which camera shots to record for a violation, from
// which frame, for how long, at which speed, where stills are taken and what
// each caption says. A pure function of its inputs.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "internal/audit/decoded_replay.h"
#include "internal/audit/report.h"
#include "internal/protest/draft.h"
#include "internal/protest/shot_list.h"

namespace stewdesk::protest {

// The list for the window (start, peak, end) and the accused car settled by
// SelectTargetWindow. The list's window holds the capture start and clip
// duration; its Rationale is left empty for the caller. A short replay
// (see kShortReplaySec) moves the window's end to the last frame.
// REQUIRES: replay.Frames is not empty.
ShotList BuildShotList(const audit::ReplayAudit& audit, const audit::DecodedReplay& replay, int startFrame,
                       int peakFrame, int endFrame, std::optional<int64_t> accusedCarIdx,
                       const ProtestDraft& draft);

// Still positions as fractions of a clip: values that are not finite are
// skipped, values above 1 up to 100 read as percentages, each is clamped to
// 0.05..0.95 and rounded to 0.01; values within 0.01 of one kept are
// dropped; at most 5 are kept, sorted ascending.
std::vector<double> sanitizeSnapshotFracs(const std::vector<double>& fracs);

// Which car a shot of a set follows.
enum class ShotFollows { kFocal, kProtester, kFocalOrNone, kPaceOrFocal };

// One shot a violation's set can hold, as the angle boxes of the Studio
// offer it.
struct SetShot {
  std::string_view Name;
  std::string_view Label;
  std::string_view CameraGroup;
  ShotFollows Follows;
  bool SlowMotion = false;
};

// The shots of the violation's set in recording order, the slow-motion
// shot last where the set has one.
std::vector<SetShot> ShotSetFor(std::string_view violation);

}  // namespace stewdesk::protest
