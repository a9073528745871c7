// The fields of a remote car that the audit reads, decoded once per pass
// straight from the packed record (two arctangent decodings instead of
// the full record's seven).
#pragma once

#include <cstdint>
#include <vector>

#include "internal/replay/frame_data.h"

namespace stewdesk::audit {

struct CarSample {
  int CarIdx = 0;
  int64_t DLong = 0;
  double DLat = 0;
  int32_t DLatRaw = 0;  // signed raw 20-bit field (packed cars only)
  double Yaw = 0;
  double Roll = 0;
  int64_t VxRaw = 0;
  int64_t VyRaw = 0;
  double Speed = 0;  // raw units, sqrt(VxRaw^2 + VyRaw^2)
  bool Brakelight = false;
  bool PitLimiter = false;
  bool IsValid = false;
};

CarSample SampleOf(const replay::CarState& c);

// DLat of a packed car's raw 20-bit field, as PackedCar::DLat() gives it.
double DLatOfRaw(uint32_t raw20);

// f(CarIdx, DLong, DLat) for every remote car of the frame, in frame order.
template <class F>
void ForEachLateral(const replay::FrameData& frame, F&& f) {
  auto packed = frame.RemoteCars.Packed();
  if (packed.empty()) {
    for (const auto& c : frame.RemoteCars) f(c.CarIdx, c.DLong, c.DLat);
    return;
  }
  for (const replay::PackedCar& p : packed) f(p.CarIdx(), p.DLong(), DLatOfRaw(p.W[3] & 0xFFFFF));
}

// The remote cars of the frame, in frame order, replacing out's contents.
void FrameSamples(const replay::FrameData& frame, std::vector<CarSample>& out);

// Only the valid cars other than car 0 whose slot (CarIdx mod 128) is
// congruent to part modulo parts, in frame order.
void FrameSamplesOfPart(const replay::FrameData& frame, size_t part, size_t parts,
                        std::vector<CarSample>& out);

}  // namespace stewdesk::audit
