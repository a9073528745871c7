/*
 * Packs a car's state into the eight 32-bit words a replay frame stores for it. PackCar fits each
 * quantity to its bit width, using tanEncode for scaled real values and field for signed integers,
 * then shifts it into place.
 */
#include <algorithm>
#include <cmath>

#include "tools/rpywriter/rpywriter.h"

namespace stewdesk::rpywriter {
namespace {

using replay::kPi;

uint32_t field(int64_t v, int bits) {
  // The range is symmetric, leaving out the lowest two's complement value: 16 bits hold -32767 to
  // 32767.
  const int64_t lo = -(int64_t{1} << (bits - 1)) + 1;
  const int64_t hi = (int64_t{1} << (bits - 1)) - 1;
  return static_cast<uint32_t>(std::clamp(v, lo, hi)) & ((bits == 32 ? 0 : (1u << bits)) - 1);
}

double wrapAngle(double a) {
  a = std::remainder(a, 2 * kPi);
  return a;
}

}  // namespace

// Spaces codes by the tangent of up to 45 degrees, finer near zero than at full scale. With 8
// signed bits, full scale gives 127, half scale gives round(0.4142 * 127) = 53, and minus full
// scale gives -127, stored as 0x81. Zero scale, a bad width or a non-finite value gives 0.
uint32_t tanEncode(double value, int bits, bool isSigned, double scale) {
  if (scale == 0 || bits < 1 || bits > 32 || !std::isfinite(value)) return 0;
  const double ratio = std::clamp(value / scale, -1.0, 1.0);
  const double t = std::tan(ratio * 0.7853981633974483);
  if (isSigned) {
    const double h = std::ldexp(1.0, bits - 1);
    const double raw = std::clamp(std::round(t * (h - 1)), -(h - 1), h - 1);
    const int64_t r = static_cast<int64_t>(raw);
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    return static_cast<uint32_t>(static_cast<uint64_t>(r) & mask);
  }
  const double top = std::ldexp(1.0, bits) - 1;
  return static_cast<uint32_t>(std::clamp(std::round(t * top), 0.0, top));
}

replay::PackedCar PackCar(const replay::CarState& c) {
  replay::PackedCar p;
  auto& w = p.W;
  w[0] = tanEncode(c.EngPower, 6, false, 1.0) << 26;
  // Bit 30 is inverted: it is set when the car is not valid.
  w[1] = (static_cast<uint32_t>(c.DLong) & 0xFFFFFF) | (uint32_t{c.LookLeft} << 24) |
         (uint32_t{c.LookRight} << 25) | (uint32_t{c.PitLimiter} << 27) |
         ((static_cast<uint32_t>(c.StreamID) & 3) << 28) | (uint32_t{!c.IsValid} << 30);
  w[2] = tanEncode(c.Roll, 12, true, kPi) | (tanEncode(c.Alt, 16, true, 50) << 16);
  w[3] = tanEncode(c.DLat, 20, true, 300) | (tanEncode(c.EngRPM, 12, false, 20000) << 20);
  w[4] = field(c.VxRaw, 24) | (tanEncode(c.SteerAng, 8, true, kPi / 2) << 24);
  w[5] = field(c.VyRaw, 24);
  w[6] = field(c.AngVelRaw, 16) | (tanEncode(c.Pitch, 12, true, kPi / 2) << 16);
  // Wrapping to -pi..pi comes first, as field would otherwise clamp a larger angle instead of
  // turning it round.
  const auto yaw = static_cast<int64_t>(std::round(wrapAngle(c.Yaw) * 32767 / kPi));
  w[7] = field(yaw, 16) | ((static_cast<uint32_t>(c.CarIdx) & 0x7F) << 16) |
         (uint32_t{c.Brakelight} << 23) | ((static_cast<uint32_t>(c.Gear) & 0xF) << 24);
  return p;
}

}  // namespace stewdesk::rpywriter
