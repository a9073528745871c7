/*
 * Implements Client on top of the platform layer. Startup maps the telemetry memory and registers
 * the message; Inspect then reads through the mapping, while camera and replay commands go out
 * through broadcast. Window calls need neither and are forwarded to free functions.
 */
#include "internal/kvsdk/sim_client.h"

#include "internal/kvsdk/broadcast.h"
#include "internal/kvsdk/session_yaml.h"
#include "internal/kvsdk/telemetry.h"
#include "internal/kvsdk/window.h"

namespace stewdesk::kvsdk {

std::unique_ptr<Client> NewClient() { return std::make_unique<SimClient>(); }

base::Status SimClient::Startup() {
  // A client that is already mapped reports success without opening a second mapping.
  if (mem_.view != nullptr) return {};
  auto mem = openTelemetryMemory();
  if (!mem) return std::unexpected(mem.error());
  mem_ = *mem;
  TelemetryHeader h = readHeader(MemoryView{mem_.view, mem_.size});
  if ((h.status & kStatusConnected) == 0) {
    // The memory can outlast a session, so the status bit decides. Closing here leaves view null,
    // and Inspect then answers "kvsdk not started".
    Shutdown();
    return base::Fail("Korvane shared memory exists but sim is not active/connected");
  }
  // A failed registration is not an error yet: Inspect still works, and broadcast refuses id 0
  // later.
  channel_ = registerBroadcastMessage();
  return {};
}

void SimClient::Shutdown() { closeTelemetryMemory(mem_); }

base::Result<InspectPayload> SimClient::Inspect() {
  if (mem_.view == nullptr) return base::Fail("kvsdk not started");
  // The size is asked anew for each snapshot because the object may have shrunk since Startup.
  return inspectMemory(MemoryView{mem_.view, currentTelemetrySize(mem_)});
}

base::Status SimClient::broadcast(int code, int first, int second, int third) {
  if (channel_.id == 0) return base::Fail("KVSDK_BROADCASTMSG not registered");
  BroadcastParams p = PackBroadcast(code, first, second, third);
  return sendBroadcastMessage(channel_, p.wParam, p.lParam);
}

base::Status SimClient::CamSwitchPos(int position, int group, int camera) {
  return broadcast(kCamSwitchPos, position, group, camera);
}

base::Status SimClient::CamSwitchNum(const std::string& carNumber, int group, int camera) {
  // Encoded so that "07" (2007) and "7" (7) select different cars.
  return broadcast(kCamSwitchNum, PadCarNum(carNumber), group, camera);
}

base::Status SimClient::CamSetState(int state) { return broadcast(kCamSetState, state, 0, 0); }

base::Status SimClient::ReplaySetPlaySpeed(int speed, bool slowMotion) {
  return broadcast(kReplaySetPlaySpeed, speed, slowMotion ? 1 : 0, 0);
}

base::Status SimClient::ReplaySetPlayPosition(int mode, int frame) {
  return broadcast(kReplaySetPlayPosition, mode, frame, 0);
}

// The kvsdk:: prefix is needed here and below: a bare name would find the member itself and
// recurse.
base::Result<WindowRect> SimClient::SimWindowRect() { return kvsdk::SimWindowRect(); }
base::Status SimClient::BringSimToFront() { return kvsdk::BringSimToFront(); }
base::Status SimClient::SetSimTopmost(bool on) { return kvsdk::SetSimTopmost(on); }

}  // namespace stewdesk::kvsdk
