// The platform layer under SimClient: the telemetry memory and the
// broadcast message. Implemented in *_win32.cpp (named file mapping,
// registered window message) and *_posix.cpp (shared-memory object or the
// file named by STEWDESK_KVSDK_SHM, Unix datagram socket).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "internal/base/error.h"

namespace stewdesk::kvsdk {

// An open, mapped telemetry object. size is the number of bytes the
// operating system mapped: the bound of every read.
struct MappedTelemetry {
  intptr_t handle = 0;  // HANDLE or file descriptor + 1; 0 when closed
  const unsigned char* view = nullptr;
  size_t size = 0;
};

// Opens and maps the telemetry object read-only. Errors:
// "not connected to Korvane (<open call> failed: <reason>). Open Korvane and
// load a .rpy replay first" and "<map call> failed: <reason>" (nothing left
// open).
base::Result<MappedTelemetry> openTelemetryMemory();
// Unmaps the view, then closes the handle; safe on a closed one.
void closeTelemetryMemory(MappedTelemetry& m);
// The bytes that may be read now: the mapped size, less when the object
// has shrunk since it was mapped (reading past its end would fault).
size_t currentTelemetrySize(const MappedTelemetry& m);

// The registered broadcast message; id 0 when registration failed.
struct BroadcastChannel {
  uint32_t id = 0;
  std::string address;  // Linux: the datagram socket path
};
BroadcastChannel registerBroadcastMessage();
// Sends without waiting; nobody listening is not an error.
base::Status sendBroadcastMessage(const BroadcastChannel& ch, uint32_t wParam, uint32_t lParam);

}  // namespace stewdesk::kvsdk
