/*
 * Decides whether the replay loaded in the simulator fits a shot list, working only on the values
 * passed in. CheckSimMatchesShotList first takes the verdict of ReconcileSimWithReplay on session
 * ids or track names, then compares the furthest frame the list needs with the replay's last
 * frame. Both refusals go through refuse, which attaches the typed cause.
 */
#include "internal/capture/sim_match.h"

#include <algorithm>

#include <fmt/format.h>

#include "internal/base/text.h"

namespace stewdesk::capture {
namespace {

std::unexpected<base::Error> refuse(std::string message, SimReplayMatch match) {
  return base::FailWith(std::move(message), SimReplayMismatchError(std::move(match)));
}

std::string loadHint(const protest::ShotList& list) {
  if (list.ReplayFile.empty()) return "load the replay the shot list was planned from, or plan from the one shown";
  return "load " + list.ReplayFile + " in the simulator, or plan from the replay it shows";
}

}  // namespace

std::string NormalizeTrackKey(std::string_view track) {
  std::string key;
  for (char c : base::ToLowerASCII(base::TrimSpace(track))) {
    // Spaces, punctuation and non-ASCII bytes are dropped, so a name without ASCII letters or
    // digits gives an empty key.
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
  }
  return key;
}

SimReplayMatch ReconcileSimWithReplay(const kvsdk::InspectPayload& sim, int64_t replaySessionID,
                                      std::string_view replayTrackLayout) {
  // One positive id on the simulator's side is enough. Inside this block a difference is final:
  // equal track names cannot turn it into a match.
  if (replaySessionID > 0 && (sim.SessionID > 0 || sim.SubSessionID > 0)) {
    if (replaySessionID == sim.SessionID || replaySessionID == sim.SubSessionID) {
      return {"matched", fmt::format("Sim session #{} matches selected replay", replaySessionID)};
    }
    return {"mismatch", fmt::format("Sim has Session #{} / SubSession #{} ({}) loaded, but selected replay is "
                                    "Session #{} ({})",
                                    sim.SessionID, sim.SubSessionID, sim.TrackDisplayName, replaySessionID,
                                    replayTrackLayout)};
  }
  const std::string simKey = NormalizeTrackKey(sim.TrackDisplayName);
  const std::string replayKey = NormalizeTrackKey(replayTrackLayout);
  // An empty string is found in every string, so without this check an unnamed track would match
  // any other.
  if (simKey.empty() || replayKey.empty()) {
    return {"uncertain", "Sim connected; session metadata unavailable to confirm exact replay match"};
  }
  if (simKey.find(replayKey) != std::string::npos || replayKey.find(simKey) != std::string::npos) {
    return {"matched", fmt::format("Sim track ({}) matches selected replay ({})", sim.TrackDisplayName,
                                   replayTrackLayout)};
  }
  return {"uncertain", fmt::format("Session ID unavailable to confirm exact match (Sim: {}, Replay: {})",
                                   sim.TrackDisplayName, replayTrackLayout)};
}

base::Status CheckSimMatchesShotList(const kvsdk::InspectPayload& sim, const protest::ShotList& list) {
  SimReplayMatch match = ReconcileSimWithReplay(sim, list.SessionID, list.TrackLayout);
  if (match.Status == "mismatch") {
    std::string message =
        "the simulator shows another replay than the shot list's: " + match.Message + "; " + loadHint(list);
    return refuse(std::move(message), std::move(match));
  }

  // The replay's length is the shown frame plus the frames left after it.
  const int64_t length = int64_t{sim.ReplayFrameNum} + sim.ReplayFrameEnd;
  if (length < 1) return {};
  // Frames count from 0: frame 300 with 700 left gives a length of 1000 and a last frame of 999.
  const int64_t last = length - 1;
  // Starting from the window's end refuses a window that runs past the replay even when the shots
  // fit. Reaching exactly the last frame passes.
  int64_t reach = list.Window.EndFrame;
  for (const auto& s : list.Shots) reach = std::max({reach, int64_t{s.StartFrame}, int64_t{s.TargetFrame}});
  if (reach <= last) return {};
  std::string message = fmt::format(
      "the shot list reaches frame {} but the replay the simulator shows ends at frame {}; {}", reach, last,
      loadHint(list));
  return refuse(std::move(message), SimReplayMatch{"mismatch", message});
}

}  // namespace stewdesk::capture
