// Little-endian 32-bit words in byte buffers, as the simulator's shared
// memory and broadcast messages lay them out.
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

// Reads p[0..3], lowest byte first.
inline uint32_t GetLE32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace stewdesk::base
