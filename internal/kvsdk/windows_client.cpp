/*
 * Connects to the simulator on Windows through its shared telemetry memory for reading and through
 * broadcast messages for commands. Startup has to succeed first: it opens the memory, checks that
 * the simulator is connected and then registers the message channel. Inspect depends on the
 * memory, and the camera and replay commands all pass through broadcast, which depends on the
 * channel. The window operations need neither and go straight to the package's free functions.
 */
#include "internal/kvsdk/windows_client.h"

#include "internal/kvsdk/broadcast.h"
#include "internal/kvsdk/session_yaml.h"
#include "internal/kvsdk/telemetry.h"
#include "internal/kvsdk/window.h"

namespace stewdesk::kvsdk {

std::unique_ptr<Client> NewClient() { return std::make_unique<WindowsClient>(); }

base::Status WindowsClient::Startup() {
  // Calling this again while the memory is open changes nothing and succeeds, without looking at
  // the connection status again.
  if (mem_.view != nullptr) return {};
  auto mem = openTelemetryMemory();
  if (!mem) return std::unexpected(mem.error());
  mem_ = *mem;
  TelemetryHeader h = readHeader(MemoryView{mem_.view, mem_.size});
  // The memory can exist while no simulator is connected, so the status bit decides. The memory
  // just opened is released before failing.
  if ((h.status & kStatusConnected) == 0) {
    Shutdown();
    return base::Fail("Korvane shared memory exists but sim is not active/connected");
  }
  channel_ = registerBroadcastMessage();
  return {};
}

// channel_ is left as it was, so broadcast's check speaks for the registration and not for the
// memory.
void WindowsClient::Shutdown() { closeTelemetryMemory(mem_); }

base::Result<InspectPayload> WindowsClient::Inspect() {
  if (mem_.view == nullptr) return base::Fail("kvsdk not started");
  // The size is asked for at each call instead of reusing mem_.size.
  return inspectMemory(MemoryView{mem_.view, currentTelemetrySize(mem_)});
}

base::Status WindowsClient::broadcast(int code, int first, int second, int third) {
  // An id of 0 means there is no channel, and the command stops before anything is packed or sent.
  if (channel_.id == 0) return base::Fail("KVSDK_BROADCASTMSG not registered");
  BroadcastParams p = PackBroadcast(code, first, second, third);
  return sendBroadcastMessage(channel_, p.wParam, p.lParam);
}

base::Status WindowsClient::CamSwitchPos(int position, int group, int camera) {
  return broadcast(kCamSwitchPos, position, group, camera);
}

base::Status WindowsClient::CamSwitchNum(const std::string& carNumber, int group, int camera) {
  return broadcast(kCamSwitchNum, PadCarNum(carNumber), group, camera);
}

base::Status WindowsClient::CamSetState(int state) { return broadcast(kCamSetState, state, 0, 0); }

base::Status WindowsClient::ReplaySetPlaySpeed(int speed, bool slowMotion) {
  // Commands with fewer than three values fill the rest with 0.
  return broadcast(kReplaySetPlaySpeed, speed, slowMotion ? 1 : 0, 0);
}

base::Status WindowsClient::ReplaySetPlayPosition(int mode, int frame) {
  return broadcast(kReplaySetPlayPosition, mode, frame, 0);
}

// The kvsdk:: prefix is needed: without it the name would mean this member, which would call
// itself without end.
base::Result<WindowRect> WindowsClient::SimWindowRect() { return kvsdk::SimWindowRect(); }
base::Status WindowsClient::BringSimToFront() { return kvsdk::BringSimToFront(); }
base::Status WindowsClient::SetSimTopmost(bool on) { return kvsdk::SetSimTopmost(on); }

}  // namespace stewdesk::kvsdk
