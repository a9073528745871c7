// The client of the running simulator: the telemetry memory and broadcast
// message through the platform layer, the window through window.h. On
// Windows these are the simulator's own channels; on Linux the stand-ins
// of the same channels that kvsim serves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "internal/kvsdk/client.h"
#include "internal/kvsdk/platform.h"

namespace stewdesk::kvsdk {

class SimClient : public Client {
 public:
  SimClient() = default;
  ~SimClient() override { Shutdown(); }
  SimClient(const SimClient&) = delete;
  SimClient& operator=(const SimClient&) = delete;

  base::Status BringSimToFront() override;
  base::Status CamSetState(int state) override;
  base::Status CamSwitchNum(const std::string& carNumber, int group, int camera) override;
  base::Status CamSwitchPos(int position, int group, int camera) override;
  base::Result<InspectPayload> Inspect() override;
  base::Status ReplaySetPlayPosition(int mode, int frame) override;
  base::Status ReplaySetPlaySpeed(int speed, bool slowMotion) override;
  base::Status SetSimTopmost(bool on) override;
  void Shutdown() override;
  base::Result<WindowRect> SimWindowRect() override;
  base::Status Startup() override;

  // Bytes of the mapping the client may read: the mapped size (0 closed).
  size_t memSize() const { return mem_.size; }
  uint32_t broadcastMsgID() const { return channel_.id; }

 private:
  base::Status broadcast(int code, int first, int second, int third);

  MappedTelemetry mem_;  // hMap and view
  BroadcastChannel channel_;
};

}  // namespace stewdesk::kvsdk
