// Simulator status, replay matching and simulator control endpoints. Each
// request makes, starts and shuts down its own sim link client.
#include <optional>

#include "internal/base/text.h"
#include "internal/kvsdk/started_client.h"
#include "internal/localui/env_state.h"
#include "internal/localui/handlers.h"
#include "internal/localui/replay_path.h"
#include "internal/localui/replies.h"
#include "internal/localui/server.h"
#include "internal/localui/sim_status.h"

namespace stewdesk::localui {

void handleSimStatus(Server& s, const Request& req, Response& resp) {
  kvsdk::StartedClient client(s.cfg.NewKVSDK());
  if (auto st = client.Start(); !st) {
    base::Json b = base::Json::MakeObject();
    b.Add("connected", base::Json::Bool(false));
    b.Add("error", base::Json::Str(st.error().message));
    writeJSON(resp, 200, b);
    return;
  }
  std::optional<replay::ReplayInfo> header;
  if (std::string requested = base::TrimSpace(req.Query("replay_path")); !requested.empty()) {
    if (auto path = resolveReplayPath(s, requested)) {
      if (auto h = replay::ParseReplayHeader(*path)) header = std::move(*h);
    }
  }
  writeReply(resp, simStatus(*client, header ? &*header : nullptr));
}

void handleSimMatchReplay(Server& s, const Request&, Response& resp) {
  kvsdk::StartedClient client(s.cfg.NewKVSDK());
  if (auto st = client.Start(); !st) return writeErr(resp, 409, st.error().message);
  auto payload = (*client).Inspect();
  if (!payload) return writeErr(resp, 409, payload.error().message);
  writeReply(resp, matchReplay(*payload, activeProfile(s).ReplayDir, replayLimit(s.cfg), s.cfg.CapturesDir));
}

void handleSimControl(Server& s, const Request& req, Response& resp) {
  auto body = parseSimControlRequest(req.body);
  if (!body) return writeErr(resp, 400, "invalid JSON");
  // A seek, pause or camera switch during a render would spoil the clip
  // being recorded: the render owns the simulator until it ends.
  if (s.render.Active()) {
    return writeErr(resp, 409, "The simulator is recording clips; its controls are locked until the render ends.");
  }
  kvsdk::StartedClient client(s.cfg.NewKVSDK());
  if (auto st = client.Start(); !st) return writeErr(resp, 409, st.error().message);
  writeReply(resp, simControl(*client, *body));
}

}  // namespace stewdesk::localui
