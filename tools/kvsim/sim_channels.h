// The stand-in simulator's ends of the telemetry memory and the broadcast
// message, and its wait for the next event. Both channels are removed again
// when the objects go away. Linux (sim_channels_posix.cpp): the file named by
// STEWDESK_KVSDK_SHM or the shared-memory object, and a datagram socket.
// Windows (sim_channels_win32.cpp): the named file mapping
// "Local\KVSDKMemMapFileName" and the registered window message, received
// by a hidden top-level window as every broadcast is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "tools/kvsim/telemetry_writer.h"

namespace stewdesk::kvsim {

// The telemetry object: on Linux the file named by STEWDESK_KVSDK_SHM
// (written under a temporary name and renamed into place once complete, so
// a reader never opens a half-written file), else the shared-memory object;
// on Windows the named file mapping (an error when another simulator holds
// it). Readers see it connected only once the first values are in.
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
  intptr_t mapping_ = 0;  // Windows: the mapping's handle
  unsigned char* mem_ = nullptr;
  TelemetryLayout layout_;
  int32_t tick_ = 1;
};

struct ReceivedCommand {
  uint32_t wParam = 0;
  uint32_t lParam = 0;
};

// Where broadcasts arrive: the socket path (Linux), the message name
// (Windows); nullopt when no address can be formed.
std::optional<std::string> BroadcastAddress();

// The receiving end of the broadcast message. Linux: the bound datagram
// socket; a stale socket file at the address is removed first, any other
// kind of file there is left alone and is an error. Windows: a hidden
// top-level window that takes the registered message.
class BroadcastReceiver {
 public:
  static base::Result<std::unique_ptr<BroadcastReceiver>> Bind(const std::string& address);
  ~BroadcastReceiver();
  BroadcastReceiver(const BroadcastReceiver&) = delete;
  BroadcastReceiver& operator=(const BroadcastReceiver&) = delete;

  int Fd() const { return fd_; }
  // Every command received since the last call; datagrams that are not 8
  // bytes are dropped.
  std::vector<ReceivedCommand> Drain();

  struct Window;

 private:
  BroadcastReceiver() = default;
  std::string path_;
  int fd_ = -1;
  std::unique_ptr<Window> window_;  // Windows only
};

class SimWindow;

// Stops the main loop on SIGTERM or SIGINT (Linux), on Ctrl-C, the console
// closing or WM_CLOSE to any of the simulator's windows (Windows).
void InstallStopHandlers();
bool StopRequested();
// Waits up to timeoutMs for a command or a window event (the window may be
// null), handling what arrives.
void WaitForInput(BroadcastReceiver& receiver, SimWindow* window, int timeoutMs);

}  // namespace stewdesk::kvsim
