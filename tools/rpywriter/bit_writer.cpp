#include "tools/rpywriter/bit_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace stewdesk::rpywriter {

void BitWriter::Put(uint32_t v, int n) {
  for (int i = n - 1; i >= 0; i--) {
    if (used_ == 8) {
      bytes_.push_back('\0');
      used_ = 0;
    }
    if ((v >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> used_));
    used_++;
  }
}

void BitWriter::PutFloat(double value, int bias, int expBits, int mantBits, bool isSigned) {
  const uint32_t allOnes = (1u << expBits) - 1;
  const int m = std::clamp(mantBits, 0, 23);
  if (!isSigned && value < 0) value = 0;
  const float f = static_cast<float>(value);
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  const uint32_t sign = bits >> 31;
  const int field = static_cast<int>((bits >> 23) & 0xFF);
  int e = field - 127 - bias;
  uint32_t mant23 = bits & 0x7FFFFF;
  if (f == 0 || field == 0 || e < 1) {
    Put(0, expBits);
    return;
  }
  int k = std::min(e, m);
  uint32_t mant = k > 0 ? mant23 >> (23 - k) : 0;
  if (k < 23 && k > 0 && ((mant23 >> (22 - k)) & 1)) mant++;  // round to nearest
  if (k == 0 && (mant23 >> 22) & 1) mant = 1;  // rounds up to the next power of two
  if (mant >> k) {
    // Rounding carried into the exponent.
    mant = 0;
    e++;
    k = std::min(e, m);
  }
  if (e >= static_cast<int>(allOnes)) {
    // Beyond the largest ordinary code (before or after rounding): the
    // all-ones code is an exact power of two; anything larger saturates at it.
    Put(allOnes, expBits);
    if (isSigned) Put(sign, 1);
    return;
  }
  Put(static_cast<uint32_t>(e), expBits);
  if (isSigned) Put(sign, 1);
  if (k > 0) Put(mant, k);
}

}  // namespace stewdesk::rpywriter
