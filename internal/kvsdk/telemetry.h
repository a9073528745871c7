// The simulator's telemetry memory: a 112-byte header of little-endian
// 32-bit integers, an array of 144-byte variable descriptors and rotating
// data buffers, plus the NUL-terminated session text.
//
//   header      0 version, 4 status (bit 0: connected), 8 tick rate,
//              12 session info update, 16 session info length,
//              20 session info offset, 24 number of variables,
//              28 variable header offset, 32 number of buffers,
//              36 buffer length, 48 + 16*i tick count of buffer i,
//              52 + 16*i offset of buffer i (i = 0..3)
//   descriptor  0 type, 4 offset inside a buffer, 8 count, 16 name[32]
//
// Every read here is bounded by the size of the mapping as the operating
// system reports it, never by what the header claims: values whose bytes
// lie beyond it read as 0 and text beyond it as empty, so a hostile or
// half-written mapping cannot make the reader touch foreign memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/kvsdk/payload.h"

namespace stewdesk::kvsdk {

inline constexpr size_t kHeaderSize = 112;
inline constexpr size_t kVarHeaderSize = 144;
inline constexpr size_t kVarNameSize = 32;
inline constexpr int kMaxBuffers = 4;
inline constexpr int32_t kStatusConnected = 1;

// Header field offsets, shared with the writer of the stand-in simulator.
inline constexpr size_t kOffVersion = 0;
inline constexpr size_t kOffStatus = 4;
inline constexpr size_t kOffTickRate = 8;
inline constexpr size_t kOffSessionInfoUpdate = 12;
inline constexpr size_t kOffSessionInfoLen = 16;
inline constexpr size_t kOffSessionInfoOffset = 20;
inline constexpr size_t kOffNumVars = 24;
inline constexpr size_t kOffVarHeaderOffset = 28;
inline constexpr size_t kOffNumBuf = 32;
inline constexpr size_t kOffBufLen = 36;
inline constexpr size_t OffBufTickCount(int i) { return 48 + 16 * static_cast<size_t>(i); }
inline constexpr size_t OffBufOffset(int i) { return 52 + 16 * static_cast<size_t>(i); }

// The six variables the program reads.
inline constexpr char kVarReplayFrameNum[] = "ReplayFrameNum";
inline constexpr char kVarReplayFrameNumEnd[] = "ReplayFrameNumEnd";
inline constexpr char kVarReplayPlaySpeed[] = "ReplayPlaySpeed";
inline constexpr char kVarCamCarIdx[] = "CamCarIdx";
inline constexpr char kVarCamGroupNumber[] = "CamGroupNumber";
inline constexpr char kVarCamCameraState[] = "CamCameraState";

// Read-only bytes of the mapping; size is what the operating system mapped.
struct MemoryView {
  const unsigned char* data = nullptr;
  size_t size = 0;
};

struct BufferInfo {
  int32_t tickCount = 0;
  int32_t offset = 0;
};

struct TelemetryHeader {
  int32_t version = 0;
  int32_t status = 0;
  int32_t tickRate = 0;
  int32_t sessionInfoUpdate = 0;
  int32_t sessionInfoLen = 0;
  int32_t sessionInfoOffset = 0;
  int32_t numVars = 0;
  int32_t varHeaderOffset = 0;
  int32_t numBuf = 0;
  int32_t bufLen = 0;
  std::array<BufferInfo, kMaxBuffers> buffers{};
};

struct winVarHeader {
  int32_t Type = 0;
  int32_t Offset = 0;
  int32_t Count = 0;
  std::string Name;
};
using VarHeaderMap = std::map<std::string, winVarHeader, std::less<>>;

// The little-endian 32-bit integer at offset; 0 when any of its bytes lies
// outside the view or the offset is negative.
int32_t readInt32(MemoryView m, int64_t offset);

TelemetryHeader readHeader(MemoryView m);
// Descriptors by name (a later one replaces an earlier one); descriptors
// that begin beyond the view are not read.
VarHeaderMap readVarHeaders(MemoryView m, const TelemetryHeader& h);
// The variable from the buffer with the greatest tick count (first of equal
// maxima, buffer 0 when none exceeds -1, at most 4 buffers); 0 when unknown.
int32_t latestVarInt(MemoryView m, const VarHeaderMap& vars, std::string_view name,
                     const TelemetryHeader& h);
// The session text up to its first NUL, clipped to the view.
std::string readSessionText(MemoryView m, const TelemetryHeader& h);

// The bytes the header claims (at least 4,096); informational only, the
// read bound is always the view's size.
int64_t declaredMemSize(const TelemetryHeader& h);

// Inspect's snapshot of a started mapping: "Korvane sim disconnected" when
// status bit 0 is clear.
base::Result<InspectPayload> inspectMemory(MemoryView m);

}  // namespace stewdesk::kvsdk
