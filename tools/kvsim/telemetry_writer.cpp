/*
 * Lays out and fills the telemetry memory image as little-endian integers at computed offsets.
 * LayoutFor fixes the positions, WriteInitialImage must then clear the memory and write the header
 * and descriptors, and PublishValues can follow repeatedly, moving through the data buffers.
 * BuildImage runs these steps on a string. The value list in PublishValues must keep the order of
 * kVars, since the two are matched by index.
 */
#include "tools/kvsim/telemetry_writer.h"

#include <atomic>
#include <cstring>

#include "internal/base/le32.h"
#include "internal/kvsdk/telemetry.h"

namespace stewdesk::kvsim {

using namespace kvsdk;

namespace {

struct VarDef {
  const char* name;
  size_t offset;
};

// Variable names with their offsets inside a data buffer.
constexpr VarDef kVars[] = {
    {kVarReplayFrameNum, 0},  {kVarReplayFrameNumEnd, 4}, {kVarReplayPlaySpeed, 8}, {"ReplayPlaySlowMotion", 12},
    {kVarCamCarIdx, 16},      {kVarCamGroupNumber, 20},   {"CamCameraNumber", 24},  {kVarCamCameraState, 28},
};
constexpr int kIntType = 2;  // the simulator's code for a 32-bit integer

// Rounds v up to a multiple of a, which must not be 0: alignUp(100, 16) is 115 / 16 * 16 = 112.
size_t alignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

}  // namespace

void PutLE32(unsigned char* p, int32_t v) { base::PutLE32(p, static_cast<uint32_t>(v)); }

TelemetryLayout LayoutFor(size_t sessionCapacity) {
  TelemetryLayout l;
  l.varHeaderOffset = kHeaderSize;
  l.numVars = static_cast<int>(std::size(kVars));
  // The eight 4-byte variables take 32 of these bytes. Being a multiple of 16, the length keeps
  // each buffer start aligned like the first.
  l.bufLen = 64;
  size_t pos = alignUp(l.varHeaderOffset + kVarHeaderSize * static_cast<size_t>(l.numVars), 16);
  for (size_t& off : l.bufferOffsets) {
    off = pos;
    pos += l.bufLen;
  }
  l.sessionOffset = pos;
  l.sessionCapacity = sessionCapacity;
  l.totalSize = alignUp(pos + sessionCapacity, 4096);
  return l;
}

void WriteInitialImage(unsigned char* mem, const TelemetryLayout& l, bool connected, std::string_view text) {
  std::memset(mem, 0, l.totalSize);
  PutLE32(mem + kOffVersion, 2);
  SetConnected(mem, connected);
  PutLE32(mem + kOffTickRate, kTickRate);
  PutLE32(mem + kOffSessionInfoUpdate, 1);
  PutLE32(mem + kOffSessionInfoLen, static_cast<int32_t>(l.sessionCapacity));
  PutLE32(mem + kOffSessionInfoOffset, static_cast<int32_t>(l.sessionOffset));
  PutLE32(mem + kOffNumVars, l.numVars);
  PutLE32(mem + kOffVarHeaderOffset, static_cast<int32_t>(l.varHeaderOffset));
  PutLE32(mem + kOffNumBuf, kStandInBuffers);
  PutLE32(mem + kOffBufLen, static_cast<int32_t>(l.bufLen));
  for (int i = 0; i < kStandInBuffers; ++i) {
    PutLE32(mem + OffBufTickCount(i), 0);
    PutLE32(mem + OffBufOffset(i), static_cast<int32_t>(l.bufferOffsets[i]));
  }
  for (int i = 0; i < l.numVars; ++i) {
    unsigned char* d = mem + l.varHeaderOffset + kVarHeaderSize * static_cast<size_t>(i);
    PutLE32(d + 0, kIntType);
    PutLE32(d + 4, static_cast<int32_t>(kVars[i].offset));
    PutLE32(d + 8, 1);
    std::strncpy(reinterpret_cast<char*>(d + 16), kVars[i].name, kVarNameSize);
  }
  // Text that is too long is cut so that the last byte stays the NUL left by the memset. The
  // capacity must be at least 1, since 0 - 1 would wrap around and lift the limit.
  size_t n = std::min(text.size(), l.sessionCapacity - 1);
  std::memcpy(mem + l.sessionOffset, text.data(), n);
}

void PublishValues(unsigned char* mem, const TelemetryLayout& l, int32_t tick, const TelemetryValues& v) {
  // The buffer after the newest one is the oldest of the three.
  int newest = 0;
  // Starting below 0 lets a fresh buffer with tick 0 count. On a tie the first wins, so the first
  // publish after WriteInitialImage goes to buffer 1. Later calls need a rising tick for the
  // rotation to continue.
  int32_t best = -1;
  for (int i = 0; i < kStandInBuffers; ++i) {
    int32_t t = readInt32(MemoryView{mem, l.totalSize}, static_cast<int64_t>(OffBufTickCount(i)));
    if (t > best) {
      best = t;
      newest = i;
    }
  }
  int next = (newest + 1) % kStandInBuffers;
  unsigned char* b = mem + l.bufferOffsets[next];
  const int32_t values[] = {v.ReplayFrameNum, v.ReplayFrameNumEnd, v.ReplayPlaySpeed, v.ReplayPlaySlowMotion,
                            v.CamCarIdx,      v.CamGroupNumber,    v.CamCameraNumber, v.CamCameraState};
  for (size_t i = 0; i < std::size(values); ++i) PutLE32(b + kVars[i].offset, values[i]);
  // The tick count marks a buffer as the newest, so it has to follow the values; written earlier,
  // it would point readers at old contents.
  std::atomic_thread_fence(std::memory_order_release);
  PutLE32(mem + OffBufTickCount(next), tick);
}

void SetConnected(unsigned char* mem, bool connected) { PutLE32(mem + kOffStatus, connected ? kStatusConnected : 0); }

std::string BuildImage(std::string_view sessionText, const TelemetryValues& v, bool connected) {
  // The extra byte is for the text's closing NUL.
  TelemetryLayout l = LayoutFor(sessionText.size() + 1);
  std::string image(l.totalSize, '\0');
  auto* mem = reinterpret_cast<unsigned char*>(image.data());
  WriteInitialImage(mem, l, connected, sessionText);
  PublishValues(mem, l, 1, v);
  return image;
}

}  // namespace stewdesk::kvsim
