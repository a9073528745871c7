// The writing side of the replay bit stream: MSB-first bits and the
// variable-length float form that BitBufferReader decodes.
#pragma once

#include <cstdint>
#include <string>

namespace stewdesk::rpywriter {

class BitWriter {
 public:
  // Appends the low n bits of v (1..32), most significant first.
  void Put(uint32_t v, int n);
  // The value the reader's FloatDecompressFixedPrec(bias, expBits,
  // mantBits, isSigned) gives back as the nearest representable one:
  // magnitudes below the smallest code become 0, those above the largest
  // saturate, a negative value of an unsigned field becomes 0.
  void PutFloat(double value, int bias, int expBits, int mantBits, bool isSigned);
  // The stream's bytes, the last one padded with zero bits.
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int used_ = 8;  // bits used in the last byte
};

}  // namespace stewdesk::rpywriter
