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

// Replays this long or shorter (and longer than 0 s) are captured whole;
// isShortReplay tells whether an audited replay is one.
inline constexpr double kShortReplaySec = 15.0;
inline bool isShortReplay(const audit::ReplayAudit& audit) {
  return audit.DurationSec > 0 && audit.DurationSec <= kShortReplaySec;
}

// The draft's own window clamped to 0..lastFrame, when the draft has one
// (start < end as given) and something of it is left after clamping.
struct FrameRange {
  int Start = 0;
  int End = 0;
};
std::optional<FrameRange> userWindow(const ProtestDraft& draft, int lastFrame);

struct TargetWindow {
  int StartFrame = 0;
  int PeakFrame = 0;
  int EndFrame = 0;
  std::optional<int64_t> AccusedCarIdx;  // absent when no car could be chosen
  std::string Rationale;
};

// The first rule that applies gives the window:
//  - the user's window (start < end as given), clamped to 0..last frame;
//    ignored when nothing is left of it;
//  - "jump_start": the opening six seconds, peak at frame 150;
//  - no incident cluster: six seconds around the replay's middle frame;
//  - otherwise the chosen cluster (one naming the accused, preferring one
//    that involves the protester; else the first protester cluster; else
//    the best) with 3 s of lead-in and 2.5 s of run-out.
// Short replays (see kShortReplaySec) take the whole replay in the last two.
// A named accused is kept; otherwise every rule chooses the same car: the
// chosen cluster's primary car unless it is the protester, then its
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
