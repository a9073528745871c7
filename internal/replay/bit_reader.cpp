/*
 * Takes fields of 1 to 32 bits from big-endian words, assembles variable-length floats from them
 * and scales raw fixed-width fields through an arctangent. The float decoder reads its parts
 * through GetBits, which alone moves Position, so its reads must stay in stream order. A bad width
 * comes back as an error, but running out of bits only sets Overflow, so callers need to check
 * both.
 */
#include "internal/replay/bit_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace stewdesk::replay {
namespace {

// Does no bounds check: the caller must ensure that all four bytes exist.
uint32_t wordAt(std::span<const uint8_t> b, size_t word) {
  const uint8_t* p = b.data() + 4 * word;
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

}  // namespace

BitBufferReader::BitBufferReader(std::span<const uint8_t> padded, size_t bitLimit)
    : Buffer(padded.first(padded.size() & ~size_t{3})),
      BitLimit(std::min(bitLimit, 8 * (padded.size() & ~size_t{3}))) {}

base::Result<uint32_t> BitBufferReader::GetBits(int n) {
  if (n < 1 || n > 32) return base::Fail("bits must be 1..32, got " + std::to_string(n));
  const size_t un = static_cast<size_t>(n);
  // A field that fits only in part yields 0, not its leading bits.
  if (Position + un > BitLimit) {
    Overflow = true;
    Position = BitLimit;
    return 0u;
  }
  const size_t word = Position / 32;
  const unsigned o = static_cast<unsigned>(Position % 32);
  const uint32_t w = wordAt(Buffer, word);
  uint32_t v;
  // The strict comparison keeps un below 32, since shifting a 32-bit value by 32 is undefined; a
  // field ending exactly at the word's end goes to the other branch with rest 0.
  if (un < 32 - o) {
    v = (w >> (32 - o - un)) & ((1u << un) - 1);
  } else {
    const unsigned low = 32 - o;  // bits left in this word, 1..32
    const unsigned rest = static_cast<unsigned>(un) - low;
    v = low == 32 ? w : (w & ((1u << low) - 1));
    // The rest lies within the limit, hence inside the padded buffer.
    if (rest > 0) v = (v << rest) | (wordAt(Buffer, word + 1) >> (32 - rest));
  }
  Position += un;
  return v;
}

base::Result<float> BitBufferReader::FloatDecompressFixedPrec(int bias, int expBits, int mantBits,
                                                              bool isSigned) {
  if (expBits < 1 || expBits > 8) {
    return base::Fail("expBits must be 1..8, got " + std::to_string(expBits));
  }
  auto e = GetBits(expBits);
  if (!e) return std::unexpected(e.error());
  if (*e == 0) return 0.0f;
  // The mask keeps an out-of-range exponent from spilling into the sign bit.
  const uint32_t field = static_cast<uint32_t>(bias + static_cast<int>(*e) + 127) & 0xFF;
  // The sign bit, when there is one, follows the exponent in every code.
  uint32_t sign = 0;
  if (isSigned) {
    auto s = GetBits(1);
    if (!s) return std::unexpected(s.error());
    sign = *s;
  }
  // The all-ones exponent stands for an exact power of two.
  if (*e == (1u << expBits) - 1) return std::bit_cast<float>((sign << 31) | (field << 23));
  const int m = std::clamp(mantBits, 0, 23);
  const int k = std::min(static_cast<int>(*e), m);
  uint32_t mant = 0;
  // GetBits rejects a width of 0, which a mantBits of 0 or less leads to.
  if (k > 0) {
    auto bits = GetBits(k);
    if (!bits) return std::unexpected(bits.error());
    mant = *bits << (23 - k);
  }
  return std::bit_cast<float>((sign << 31) | (field << 23) | mant);
}

double tanDecode(uint32_t raw, int bits, bool isSigned, double scale) {
  if (bits < 1 || bits > 32) return 0;
  double v = static_cast<double>(raw);
  double divisor;
  if (isSigned) {
    const double h = std::ldexp(1.0, bits - 1);
    // For 12 bits, 0x800 becomes 2048 - 4096 = -2048. raw is not masked here, so it must already
    // fit in bits.
    if (v >= h) v -= std::ldexp(1.0, bits);
    divisor = h - 1;
  } else {
    divisor = std::ldexp(1.0, bits) - 1;
  }
  if (divisor == 0) return 0;
  return std::atan(v / divisor) * scale / 0.7853981633974483;
}

std::string GearName(int gear) {
  if (gear == 0) return "R";
  if (gear == 1) return "N";
  return std::to_string(gear - 1);
}

}  // namespace stewdesk::replay
