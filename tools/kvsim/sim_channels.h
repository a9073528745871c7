// The stand-in simulator's ends of the telemetry memory and the broadcast
// socket. Both are removed again when the objects go away.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "tools/kvsim/telemetry_writer.h"

namespace stewdesk::kvsim {

// The telemetry object: the file named by STEWDESK_KVSDK_SHM (written under
// a temporary name and renamed into place once complete, so a reader never
// opens a half-written file), else the shared-memory object.
class TelemetryObject {
 public:
  static base::Result<std::unique_ptr<TelemetryObject>> Create(const std::string& sessionText,
                                                               const TelemetryValues& initial);
  ~TelemetryObject();
  TelemetryObject(const TelemetryObject&) = delete;
  TelemetryObject& operator=(const TelemetryObject&) = delete;

  void Publish(const TelemetryValues& v);
  const std::string& Name() const { return name_; }

 private:
  TelemetryObject() = default;
  std::string name_;  // file path, or the object name
  bool isFile_ = false;
  unsigned char* mem_ = nullptr;
  TelemetryLayout layout_;
  int32_t tick_ = 1;
};

struct ReceivedCommand {
  uint32_t wParam = 0;
  uint32_t lParam = 0;
};

// The bound datagram socket of the broadcast message. A stale socket file
// at the address is removed first; any other kind of file there is left
// alone and is an error.
class BroadcastReceiver {
 public:
  static base::Result<std::unique_ptr<BroadcastReceiver>> Bind(const std::string& path);
  ~BroadcastReceiver();
  BroadcastReceiver(const BroadcastReceiver&) = delete;
  BroadcastReceiver& operator=(const BroadcastReceiver&) = delete;

  int Fd() const { return fd_; }
  // Every datagram waiting now; datagrams that are not 8 bytes are dropped.
  std::vector<ReceivedCommand> Drain();

 private:
  BroadcastReceiver() = default;
  std::string path_;
  int fd_ = -1;
};

}  // namespace stewdesk::kvsim
