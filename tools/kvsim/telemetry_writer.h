// Writes the simulator's telemetry memory in the layout the client reads
// (see internal/kvsdk/telemetry.h): header, one descriptor per variable,
// three rotating data buffers and the session text. Used by the stand-in
// simulator and by tests that need a valid image to damage.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stewdesk::kvsim {

// The variables the stand-in offers, in descriptor order; all 32-bit ints.
struct TelemetryValues {
  int32_t ReplayFrameNum = 0;
  int32_t ReplayFrameNumEnd = 0;
  int32_t ReplayPlaySpeed = 0;
  int32_t ReplayPlaySlowMotion = 0;
  int32_t CamCarIdx = 0;
  int32_t CamGroupNumber = 0;
  int32_t CamCameraNumber = 0;
  int32_t CamCameraState = 0;
};

inline constexpr int kStandInBuffers = 3;
inline constexpr int kTickRate = 60;

// Byte positions of one image, fixed when the image is laid out.
struct TelemetryLayout {
  size_t varHeaderOffset = 0;
  int numVars = 0;
  size_t bufLen = 0;
  size_t bufferOffsets[kStandInBuffers] = {};
  size_t sessionOffset = 0;
  size_t sessionCapacity = 0;  // bytes reserved for the text and its NUL
  size_t totalSize = 0;
};

// A layout with room for a session text of up to sessionCapacity - 1 bytes.
TelemetryLayout LayoutFor(size_t sessionCapacity);

// Writes header, descriptors, zeroed buffers and the session text into
// mem (REQUIRES: mem holds layout.totalSize bytes, text fits).
void WriteInitialImage(unsigned char* mem, const TelemetryLayout& layout, bool connected, std::string_view sessionText);

// Stores values in the buffer after the newest one and then gives it the
// next tick count, so a reader never sees a half-written newest buffer.
void PublishValues(unsigned char* mem, const TelemetryLayout& layout, int32_t tick, const TelemetryValues& v);

// Sets or clears status bit 0.
void SetConnected(unsigned char* mem, bool connected);

// A whole image in memory (for fixtures).
std::string BuildImage(std::string_view sessionText, const TelemetryValues& v, bool connected = true);

void PutLE32(unsigned char* p, int32_t v);

}  // namespace stewdesk::kvsim
