/*
 * Turns the raw bytes of the telemetry mapping into an InspectPayload. inspectMemory decodes the
 * header into a copy, then passes that copy to the text, descriptor and value readers, which treat
 * its offsets and counts as claims to check against the view. Nothing is kept between calls, so
 * each starts again from the bytes.
 */
#include "internal/kvsdk/telemetry.h"

#include <algorithm>

#include "internal/base/le32.h"
#include "internal/kvsdk/session_yaml.h"
#include "internal/kvsdk/text_lines.h"

namespace stewdesk::kvsdk {
namespace {

// [offset, offset + length) clipped to the view; empty when it starts
// outside.
std::string_view clippedBytes(MemoryView m, int64_t offset, int64_t length) {
  if (m.data == nullptr || offset < 0 || length <= 0) return {};
  auto size = static_cast<int64_t>(m.size);
  if (offset >= size) return {};
  // The sum is taken in 64 bits, so two large 32-bit claims cannot wrap. With size 1000, offset
  // 900 and length 300, end is 1000 and 100 bytes remain.
  int64_t end = std::min(size, offset + length);
  return {reinterpret_cast<const char*>(m.data) + offset, static_cast<size_t>(end - offset)};
}

std::string_view untilNul(std::string_view s) {
  size_t nul = s.find('\0');
  return nul == std::string_view::npos ? s : s.substr(0, nul);
}

}  // namespace

int32_t readInt32(MemoryView m, int64_t offset) {
  // In a 6-byte view the last readable offset is 2, so offset 4 gives 0 although two of its bytes
  // exist.
  if (m.data == nullptr || offset < 0 || m.size < 4 || offset > static_cast<int64_t>(m.size) - 4) return 0;
  return static_cast<int32_t>(base::GetLE32(m.data + offset));
}

TelemetryHeader readHeader(MemoryView m) {
  TelemetryHeader h;
  h.version = readInt32(m, kOffVersion);
  h.status = readInt32(m, kOffStatus);
  h.tickRate = readInt32(m, kOffTickRate);
  h.sessionInfoUpdate = readInt32(m, kOffSessionInfoUpdate);
  h.sessionInfoLen = readInt32(m, kOffSessionInfoLen);
  h.sessionInfoOffset = readInt32(m, kOffSessionInfoOffset);
  h.numVars = readInt32(m, kOffNumVars);
  h.varHeaderOffset = readInt32(m, kOffVarHeaderOffset);
  h.numBuf = readInt32(m, kOffNumBuf);
  h.bufLen = readInt32(m, kOffBufLen);
  for (int i = 0; i < kMaxBuffers; ++i) {
    h.buffers[static_cast<size_t>(i)].tickCount = readInt32(m, static_cast<int64_t>(OffBufTickCount(i)));
    h.buffers[static_cast<size_t>(i)].offset = readInt32(m, static_cast<int64_t>(OffBufOffset(i)));
  }
  return h;
}

VarHeaderMap readVarHeaders(MemoryView m, const TelemetryHeader& h) {
  VarHeaderMap vars;
  if (h.varHeaderOffset < 0 || h.numVars <= 0) return vars;
  for (int64_t i = 0; i < h.numVars; ++i) {
    // Widened before the multiply and add, which could overflow 32 bits. With the array at 112,
    // descriptor 2 begins at 112 + 2 * 144 = 400.
    int64_t base = int64_t{h.varHeaderOffset} + i * static_cast<int64_t>(kVarHeaderSize);
    // The count comes from the header; the mapping bounds the walk.
    if (base >= static_cast<int64_t>(m.size)) break;
    winVarHeader v;
    v.Type = readInt32(m, base);
    v.Offset = readInt32(m, base + 4);
    v.Count = readInt32(m, base + 8);
    v.Name = std::string(untilNul(clippedBytes(m, base + 16, kVarNameSize)));
    vars.insert_or_assign(v.Name, std::move(v));
  }
  return vars;
}

int32_t latestVarInt(MemoryView m, const VarHeaderMap& vars, std::string_view name, const TelemetryHeader& h) {
  auto it = vars.find(name);
  if (it == vars.end() || h.numBuf <= 0) return 0;
  int n = std::min(h.numBuf, kMaxBuffers);
  int32_t best = -1;
  int latest = 0;
  for (int i = 0; i < n; ++i) {
    // Strictly greater keeps the first of equals: ticks 7, 9, 9, 3 leave best at 9 and latest at
    // 1.
    if (h.buffers[static_cast<size_t>(i)].tickCount > best) {
      best = h.buffers[static_cast<size_t>(i)].tickCount;
      latest = i;
    }
  }
  // A descriptor offset of 4 in a buffer at 2048 gives 2052. Type and Count are not consulted, so
  // the named variable has to be a 32-bit integer.
  int64_t at = int64_t{it->second.Offset} + h.buffers[static_cast<size_t>(latest)].offset;
  if (at < 0) return 0;
  return readInt32(m, at);
}

std::string readSessionText(MemoryView m, const TelemetryHeader& h) {
  return std::string(untilNul(clippedBytes(m, h.sessionInfoOffset, h.sessionInfoLen)));
}

int64_t declaredMemSize(const TelemetryHeader& h) {
  int64_t size = 4096;
  size = std::max(size, int64_t{h.sessionInfoOffset} + h.sessionInfoLen);
  int n = std::min(h.numBuf, kMaxBuffers);
  for (int i = 0; i < n; ++i) size = std::max(size, int64_t{h.buffers[static_cast<size_t>(i)].offset} + h.bufLen);
  return size;
}

base::Result<InspectPayload> inspectMemory(MemoryView m) {
  TelemetryHeader h = readHeader(m);
  if ((h.status & kStatusConnected) == 0) return base::Fail("Korvane sim disconnected");
  // Copied out once, so ParseSessionYAML and ExtractCarSetupYAML work on the same text even if the
  // mapping changes in between.
  std::string text = readSessionText(m, h);
  SessionSummary s = ParseSessionYAML(text);
  VarHeaderMap vars = readVarHeaders(m, h);

  InspectPayload p;
  p.TrackDisplayName = s.TrackDisplayName;
  p.TrackConfigName = s.TrackConfigName;
  p.SessionID = s.SessionID;
  p.SubSessionID = s.SubSessionID;
  p.CameraGroups = s.CameraGroups;
  for (const DriverEntry& d : s.Drivers) {
    // Skipping entries means a position in p.Drivers is not a car index.
    if (d.IsPaceCar || trimSpace(d.CarNumber).empty()) continue;
    p.Drivers.push_back(d);
  }
  // These lookups share the tick counts copied into h, so they all choose the same buffer.
  p.ReplayFrameNum = latestVarInt(m, vars, kVarReplayFrameNum, h);
  p.ReplayFrameEnd = latestVarInt(m, vars, kVarReplayFrameNumEnd, h);
  p.ReplayPlaySpeed = latestVarInt(m, vars, kVarReplayPlaySpeed, h);
  p.CamCarIdx = latestVarInt(m, vars, kVarCamCarIdx, h);
  p.CamGroupNumber = latestVarInt(m, vars, kVarCamGroupNumber, h);
  p.CamCameraState = latestVarInt(m, vars, kVarCamCameraState, h);
  p.CarSetupYAML = ExtractCarSetupYAML(text);
  return p;
}

}  // namespace stewdesk::kvsdk
