// Bit streams and the compressed value forms of replay frames.
//
// Bit order: the buffer is a sequence of 32-bit words stored big-endian;
// bits are taken from the most significant bit of word 0 downward, then
// word 1, ... (an MSB-first stream over the bytes in order). A field's first
// bit is the most significant of its value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "internal/base/error.h"

namespace stewdesk::replay {

// A reader over a caller-owned buffer; it allocates nothing. The buffer
// must stay alive while the reader is used.
struct BitBufferReader {
  // REQUIRES: padded.size() is a multiple of 4 and the bytes past the
  // stream's end are zero. bitLimit is the number of readable bits
  // (8 x the unpadded length); it is capped at the buffer's size.
  BitBufferReader(std::span<const uint8_t> padded, size_t bitLimit);

  std::span<const uint8_t> Buffer;
  size_t BitLimit = 0;
  size_t Position = 0;    // next bit to read
  bool Overflow = false;  // a read asked for bits past BitLimit

  // The next n bits as an unsigned value. n outside 1..32 fails with
  // "bits must be 1..32, got %d". A read past the limit is not an error:
  // it sets Overflow, moves Position to the limit and returns 0.
  base::Result<uint32_t> GetBits(int n);

  // A variable-length single-precision float: an exponent code of expBits
  // bits (0 means 0.0), the sign bit when isSigned, then min(code,
  // mantBits, 23) mantissa bits (none when the code is all ones). expBits
  // outside 1..8 fails with "expBits must be 1..8, got %d".
  base::Result<float> FloatDecompressFixedPrec(int bias, int expBits, int mantBits,
                                               bool isSigned);
};

// atan(raw / divisor) * scale / (pi/4) for a raw field of `bits` bits:
// signed fields are two's complement with divisor 2^(bits-1) - 1, unsigned
// ones have divisor 2^bits - 1; a zero divisor gives 0. A full-scale field
// maps to +-scale.
double tanDecode(uint32_t raw, int bits, bool isSigned, double scale);

// 0 -> "R", 1 -> "N", g -> decimal g - 1.
std::string GearName(int gear);

}  // namespace stewdesk::replay
