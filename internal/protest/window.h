// Target window selection: the three frames every shot and the dossier
// work from (start, peak, end) and, when the user named none, the accused
// car. A pure function of the audit, the decoded replay and the draft.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "internal/audit/decoded_replay.h"
#include "internal/audit/report.h"
#include "internal/protest/draft.h"

namespace stewdesk::protest {

// Replays this long or shorter (and longer than 0 s) are captured whole.
inline constexpr double kShortReplaySec = 15.0;

struct TargetWindow {
  int StartFrame = 0;
  int PeakFrame = 0;
  int EndFrame = 0;
  std::optional<int64_t> AccusedCarIdx;  // absent when no car could be chosen
  std::string Rationale;
};

// The first rule that applies gives the window:
//  1. a user window (start < end), clamped to 0..last frame; ignored when
//     nothing is left of it;
//  2. "jump_start": the opening six seconds, peak at frame 150;
//  4. no incident cluster: six seconds around the replay's middle frame;
//  5. the chosen cluster (rule 3: one involving the named accused, one
//     involving the protester, else the best) with 3 s lead-in and 2.5 s
//     run-out.
// Short replays (see kShortReplaySec) take the whole replay in rules 4, 5.
// A named accused is kept; otherwise every rule chooses the car rules 3-5
// choose: the cluster's primary car unless it is the protester, then its
// secondary car, then the car nearest the centre line at the cluster's
// peak (at the middle frame without a cluster). The protester is never
// chosen. REQUIRES: replay.Frames is not empty.
TargetWindow SelectTargetWindow(const audit::ReplayAudit& audit, const audit::DecodedReplay& replay,
                                const ProtestDraft& draft);

// The remote car nearest the track's centre line (smallest |DLat|, the
// first listed on ties) in the frame at list position pos, among valid cars
// on track: not the pace car (index 0), not the spectator slot (63), not in
// the pit lane and not the protester. Absent when pos is outside the list
// or no car qualifies.
std::optional<int64_t> closestRemoteAtFrame(const audit::DecodedReplay& replay, int64_t pos,
                                        std::optional<int64_t> protesterCarIdx);

}  // namespace stewdesk::protest
