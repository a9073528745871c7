// Little-endian 16- and 32-bit words in byte buffers, as the simulator's
// replay files, shared memory and broadcast messages lay them out. The one
// place that assembles such words from bytes.
#pragma once

#include <cstdint>

namespace stewdesk::base {

// Writes v to p[0..3], lowest byte first.
inline void PutLE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Reads p[0..1], lowest byte first.
inline uint16_t GetLE16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Reads p[0..3], lowest byte first.
inline uint32_t GetLE32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace stewdesk::base
