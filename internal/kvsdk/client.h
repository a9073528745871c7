// The program's only link to the running simulator. Every user creates its
// own client, starts it, uses it and shuts it down; a client is never shared
// between threads.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "internal/base/error.h"
#include "internal/kvsdk/payload.h"
#include "internal/kvsdk/window_rect.h"

namespace stewdesk::kvsdk {

class Client {
 public:
  virtual ~Client() = default;

  // Lifts the simulator's window above all others and activates it
  // (restoring it when minimised) without leaving it topmost.
  virtual base::Status BringSimToFront() = 0;
  // Camera state bits (8 hides the on-screen interface).
  virtual base::Status CamSetState(int state) = 0;
  // Follows the car with that number text ("07" and "7" are different cars).
  virtual base::Status CamSwitchNum(const std::string& carNumber, int group, int camera) = 0;
  // Follows the car at that race position (0: no car).
  virtual base::Status CamSwitchPos(int position, int group, int camera) = 0;
  // A snapshot of the telemetry memory and session text.
  // Fails with "kvsdk not started" or "Korvane sim disconnected".
  virtual base::Result<InspectPayload> Inspect() = 0;
  // Mode 0 with an absolute replay frame number.
  virtual base::Status ReplaySetPlayPosition(int mode, int frame) = 0;
  // 0 pauses, 1 plays; slow motion plays at 1/speed.
  virtual base::Status ReplaySetPlaySpeed(int speed, bool slowMotion) = 0;
  // Puts the window into (restoring it when minimised) or out of the
  // topmost band.
  virtual base::Status SetSimTopmost(bool on) = 0;
  // Releases the telemetry memory; safe on a client that is not started.
  virtual void Shutdown() = 0;
  // Geometry and state of the simulator's window.
  virtual base::Result<WindowRect> SimWindowRect() = 0;
  // Opens the telemetry memory and registers the broadcast message. Fails
  // with "not connected to Korvane (...)" when the simulator is not running
  // and leaves the client closed after any failure. At most once per client.
  virtual base::Status Startup() = 0;
};

// A new, not yet started client on the real simulator.
std::unique_ptr<Client> NewClient();

// How callers that may be handed a fake obtain clients.
using ClientFactory = std::function<std::unique_ptr<Client>()>;

}  // namespace stewdesk::kvsdk
