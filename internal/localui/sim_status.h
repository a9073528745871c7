// What the Studio tells the page about the live simulator: the summary of a
// snapshot, whether it shows the selected replay, and the simulator
// controls (seek, pause, play, camera).
#pragma once

#include <string>
#include <string_view>

#include "internal/base/json.h"
#include "internal/capture/sim_match.h"
#include "internal/kvsdk/client.h"
#include "internal/kvsdk/payload.h"
#include "internal/localui/replies.h"
#include "internal/replay/replay_info.h"

namespace stewdesk::localui {

base::Json simPayloadSummary(const kvsdk::InspectPayload& p);

// Compares the simulator's session (by id, else by track name) with a
// replay header, as capture does; null arguments give "unknown".
capture::SimReplayMatch reconcileSimWithReplay(const kvsdk::InspectPayload* payload,
                                               const replay::ReplayInfo* header);

// "POST /api/sim/control" on a started client: the decoded body's action
// carried out, then the summary of a new snapshot.
struct SimControlRequest {
  std::string Action;
  int64_t Frame = 0;
  int64_t Speed = 0;
  bool SlowMotion = false;
  std::string CarNumber;
  std::string CameraGroup;
};
base::Result<SimControlRequest> parseSimControlRequest(std::string_view body);
Reply simControl(kvsdk::Client& client, const SimControlRequest& req);

// The sim-status answer from a started client; replayHeader (optional) is
// the header of the replay the page selected.
Reply simStatus(kvsdk::Client& client, const replay::ReplayInfo* replayHeader);

// "GET /api/sim/match-replay" once the simulator answered: the replay of
// the folder whose header matches the simulator's session. Within the size
// limit first, then an exact session match, then the newest; of equals the
// first by file name (byte order) wins.
Reply matchReplay(const kvsdk::InspectPayload& payload, const std::string& replayDir, int64_t limitBytes,
                  const std::string& capturesDir);

}  // namespace stewdesk::localui
