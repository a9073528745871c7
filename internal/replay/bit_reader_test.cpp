/*
 * Checks the bit reader, the float decoder, tanDecode and GearName against hand-worked values. The
 * reader tests look at Position and Overflow as well as the value, because a wrong number of
 * consumed bits would shift every later field. Float streams are packed by the bits helper, which
 * writes fields in the same order in which the reader takes them.
 */
#include "internal/replay/bit_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace stewdesk::replay {
namespace {

// The reader only views the vector, so pass a named one that outlives it; a temporary would leave
// the view dangling.
BitBufferReader readerOver(const std::vector<uint8_t>& padded, size_t bitLimit) {
  return BitBufferReader(std::span<const uint8_t>(padded), bitLimit);
}

TEST(GetBits, BitOrderAndWordBoundaries) {
  const std::vector<uint8_t> buf = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  struct Case {
    const char* name;
    std::vector<int> reads;
    std::vector<uint32_t> want;
  };
  // In the row that spans words, 28 bits leave 4 in word 0: the next 8-bit read joins the 0x8
  // there with the 0x9 that opens word 1, giving 0x89. The last row uses up all 64 bits, which
  // must not count as overflow.
  const std::array cases = {
      Case{"whole word", {32}, {0x12345678}},
      Case{"nibble then byte", {4, 8}, {0x1, 0x23}},
      Case{"spans words at 28", {28, 8}, {0x1234567, 0x89}},
      Case{"ends exactly at word end", {24, 8, 4}, {0x123456, 0x78, 0x9}},
      Case{"32 bits at an odd position", {4, 32}, {0x1, 0x23456789}},
      Case{"single bits", {1, 1, 1, 1}, {0, 0, 0, 1}},
      Case{"second whole word", {32, 32}, {0x12345678, 0x9ABCDEF0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitBufferReader r = readerOver(buf, 64);
    for (size_t i = 0; i < c.reads.size(); i++) {
      auto v = r.GetBits(c.reads[i]);
      ASSERT_TRUE(v);
      EXPECT_EQ(*v, c.want[i]) << "read " << i;
    }
    EXPECT_FALSE(r.Overflow);
  }
}

TEST(GetBits, ReadPastTheLimitOverflowsWithoutError) {
  const std::vector<uint8_t> buf = {0xAB, 0xCD, 0xEF, 0x00};
  // After the first byte 4 of the 12 bits remain, so the second 8-bit read must give 0 and not the
  // 0xC that is still there.
  BitBufferReader r = readerOver(buf, 12);
  EXPECT_EQ(*r.GetBits(8), 0xABu);
  auto v = r.GetBits(8);
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, 0u);
  EXPECT_TRUE(r.Overflow);
  EXPECT_EQ(r.Position, 12u);
  // Later reads keep returning zeros.
  EXPECT_EQ(*r.GetBits(1), 0u);
}

TEST(GetBits, RejectsWidthsOutside1To32) {
  const std::vector<uint8_t> buf(8, 0xFF);
  for (int n : {0, -1, 33}) {
    BitBufferReader r = readerOver(buf, 64);
    auto v = r.GetBits(n);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message, "bits must be 1..32, got " + std::to_string(n));
    // The width is checked before anything moves, so a rejected call consumes nothing.
    EXPECT_EQ(r.Position, 0u);
  }
}

TEST(GetBits, LimitIsCappedAtTheBuffer) {
  const std::vector<uint8_t> buf = {0xFF, 0xFF, 0xFF, 0xFF};
  BitBufferReader r = readerOver(buf, 1000);
  // The four bytes hold 32 bits, so the requested 1000 must not let a read run beyond them.
  EXPECT_EQ(r.BitLimit, 32u);
  EXPECT_EQ(*r.GetBits(32), 0xFFFFFFFFu);
  EXPECT_EQ(*r.GetBits(1), 0u);
  EXPECT_TRUE(r.Overflow);
}

// Packs fields MSB-first into a zero-padded word buffer.
std::vector<uint8_t> bits(const std::vector<std::pair<uint32_t, int>>& fields, size_t* nbits) {
  // Room for 512 bits; longer streams would write past the end. The size is a multiple of 4, as
  // the reader requires.
  std::vector<uint8_t> out(64, 0);
  size_t pos = 0;
  for (auto [v, n] : fields) {
    for (int i = n - 1; i >= 0; i--, pos++) {
      // Bit 0 of the stream is the top bit of byte 0, so the field {8, 4} at position 0 sets 0x80.
      if ((v >> i) & 1) out[pos / 8] |= static_cast<uint8_t>(0x80 >> (pos % 8));
    }
  }
  *nbits = pos;
  return out;
}

TEST(FloatDecompressFixedPrec, Cases) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, int>> stream;
    int bias, expBits, mantBits;
    bool isSigned;
    float want;
    size_t consumed;
  };
  // For code 20 the exponent field is -11 + 20 + 127 = 136, or 2^9, and the top mantissa bit adds
  // a half: 1.5 * 512 = 768, using 6 + 1 + 20 = 27 bits. Bits placed after a code that ends the
  // value early must stay unread, which the consumed count shows.
  const std::array cases = {
      Case{"code 0 reads nothing more", {{0, 4}, {0xF, 4}}, -7, 4, 16, true, 0.0f, 4},
      // field = -7 + 15 + 127 = 135 -> 2^8; sign bit read, no mantissa.
      Case{"all-ones code, positive", {{15, 4}, {0, 1}, {0xFF, 8}}, -7, 4, 16, true, 256.0f, 5},
      Case{"all-ones code, negative", {{15, 4}, {1, 1}}, -7, 4, 16, true, -256.0f, 5},
      Case{"all-ones code unsigned reads no sign", {{7, 3}, {1, 1}}, -6, 3, 6, false, 2.0f, 3},
      // code 8: field 128 (2^1), k = min(8, 16) = 8 bits 0x80 -> 1.5 * 2.
      Case{"sign before mantissa", {{8, 4}, {1, 1}, {0x80, 8}}, -7, 4, 16, true, -3.0f, 13},
      // code 2: k = min(2, 16) = 2 mantissa bits 0b11 -> 1.75 * 2^(-7+2) = 0.0546875.
      Case{"mantissa bits grow with the code", {{2, 4}, {0, 1}, {3, 2}}, -7, 4, 16, true, 0.0546875f, 7},
      // code 20 with 23 mantissa bits allowed: k = 20.
      Case{"mantissa limited by the code", {{20, 6}, {0, 1}, {1 << 19, 20}}, -11, 6, 23, true, 768.0f, 27},
      // mantBits 2 < code 5: k = 2; bits 0b01 -> 1.25 * 2^(-6+5).
      Case{"mantissa limited by mantBits", {{5, 3}, {1, 2}}, -6, 3, 2, false, 0.625f, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t n = 0;
    auto buf = bits(c.stream, &n);
    BitBufferReader r = readerOver(buf, 8 * buf.size());
    auto v = r.FloatDecompressFixedPrec(c.bias, c.expBits, c.mantBits, c.isSigned);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, c.want);
    EXPECT_EQ(r.Position, c.consumed);
  }
}

TEST(FloatDecompressFixedPrec, ExponentFieldWrapsModulo256) {
  // bias + code + 127 = 200 + 1 + 127 = 328 -> field 72 -> 2^-55.
  size_t n = 0;
  // The last field is the single mantissa bit that code 1 allows; being 0, it leaves an exact
  // power of two.
  auto buf = bits({{1, 4}, {0, 1}, {0, 1}}, &n);
  BitBufferReader r = readerOver(buf, 64);
  auto v = r.FloatDecompressFixedPrec(200, 4, 16, true);
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, std::ldexp(1.0f, -55));
}

TEST(FloatDecompressFixedPrec, RejectsExponentWidthsOutside1To8) {
  const std::vector<uint8_t> buf(8, 0);
  for (int e : {0, 9}) {
    BitBufferReader r = readerOver(buf, 64);
    auto v = r.FloatDecompressFixedPrec(0, e, 8, true);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message, "expBits must be 1..8, got " + std::to_string(e));
  }
}

TEST(FloatDecompressFixedPrec, TruncatedStreamGivesZeroBitsAndOverflow) {
  // Code 8 and the sign fit, the 8 mantissa bits do not.
  size_t n = 0;
  auto buf = bits({{8, 4}, {0, 1}}, &n);
  // Six bits hold the code, the sign and one mantissa bit. The mantissa read gives 0, so the value
  // is 1.0 * 2^(-7+8) = 2.0, and only Overflow tells it from a genuine 2.0.
  BitBufferReader r = readerOver(buf, 6);
  auto v = r.FloatDecompressFixedPrec(-7, 4, 16, true);
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, 2.0f);
  EXPECT_TRUE(r.Overflow);
}

TEST(TanDecode, Cases) {
  constexpr double pi = 3.14159265358979323846;
  struct Case {
    const char* name;
    uint32_t raw;
    int bits;
    bool isSigned;
    double scale;
    double want;
  };
  // Two's complement has one more negative value than positive: 0x800 is -2048 over a divisor of
  // 2047, so the result passes -scale slightly. A signed 1-bit field has divisor 2^0 - 1 = 0 and
  // must give 0 without dividing.
  const std::array cases = {
      Case{"signed minimum slightly beyond -scale", 0x800, 12, true, pi, -3.14257},
      Case{"signed full scale", 2047, 12, true, pi, pi},
      Case{"unsigned full scale", 63, 6, false, 1.0, 1.0},
      Case{"zero", 0, 20, true, 300, 0},
      Case{"signed -1", 0xFFFFF, 20, true, 300, -std::atan(1.0 / 524287) * 300 / (pi / 4)},
      Case{"zero divisor", 1, 1, true, 5, 0},
      Case{"32-bit unsigned field", 0xFFFFFFFFu, 32, false, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(tanDecode(c.raw, c.bits, c.isSigned, c.scale), c.want, 1e-5);
  }
  // Full scale must give the scale exactly, where the table allows 1e-5.
  EXPECT_EQ(tanDecode(2047, 12, true, pi), pi);
}

TEST(GearName, Codes) {
  EXPECT_EQ(GearName(0), "R");
  EXPECT_EQ(GearName(1), "N");
  EXPECT_EQ(GearName(2), "1");
  EXPECT_EQ(GearName(6), "5");
}

}  // namespace
}  // namespace stewdesk::replay
