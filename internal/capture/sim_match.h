// Whether the running simulator shows the replay a shot list was planned
// from. Recording another replay (or past its end) gives frozen frames and
// captions that belong to a different incident, so capture and the
// Studio's render refuse a mismatch before they record anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/kvsdk/payload.h"
#include "internal/protest/shot_list.h"

namespace stewdesk::capture {

// The verdict on a simulator snapshot against a replay's header fields.
struct SimReplayMatch {
  std::string Status;  // "matched", "mismatch", "uncertain" or "unknown"
  std::string Message;
};

// Session ids decide when both sides have one (the replay's session id
// equals the simulator's session or subsession id); otherwise the track
// names are compared by NormalizeTrackKey, one containing the other
// counting as a match and anything else as "uncertain".
SimReplayMatch ReconcileSimWithReplay(const kvsdk::InspectPayload& sim, int64_t replaySessionID,
                                      std::string_view replayTrackLayout);

// Lower-case letters and digits of the trimmed name, nothing else.
std::string NormalizeTrackKey(std::string_view track);

// The typed cause of a refusal, so the Studio can answer it with its own
// code; the verdict travels with it.
struct SimReplayMismatchError : base::ErrorKind {
  SimReplayMatch Match;
  explicit SimReplayMismatchError(SimReplayMatch m) : Match(std::move(m)) {}
};

// Refuses, with a SimReplayMismatchError, a shot list whose session the
// simulator's contradicts ("mismatch" above; "uncertain" passes), or whose
// shots or window reach past the last frame of the replay the simulator
// shows. A simulator that reports no replay length (0 frames) is not
// judged on frames.
base::Status CheckSimMatchesShotList(const kvsdk::InspectPayload& sim, const protest::ShotList& list);

}  // namespace stewdesk::capture
