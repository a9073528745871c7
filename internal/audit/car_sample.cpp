#include "internal/audit/car_sample.h"

#include <cmath>
#include <memory>

#include "internal/base/parallel.h"
#include "internal/replay/bit_reader.h"

namespace stewdesk::audit {
namespace {

double speedOf(int64_t vx, int64_t vy) {
  double x = static_cast<double>(vx);
  double y = static_cast<double>(vy);
  return std::sqrt(x * x + y * y);
}

// DLat (20-bit field) and Roll (12-bit field) go through an arctangent;
// a table of every raw value, filled with the reader's own tanDecode,
// gives bit-identical values at a fraction of the cost on large replays.
struct arctanTables {
  std::unique_ptr<double[]> dlat;
  std::unique_ptr<double[]> roll;

  // The million DLat entries are filled in pieces on several threads: one
  // thread takes about 25 ms, which every pass needing the table waited for.
  arctanTables() : dlat(new double[kDLatEntries]), roll(new double[1u << 12]) {
    constexpr uint32_t kPiece = 1u << 15;
    base::RunTasks(kDLatEntries / kPiece, base::ThreadsForWork(kDLatEntries, kPiece), [&](size_t k) {
      const auto from = static_cast<uint32_t>(k) * kPiece;
      for (uint32_t raw = from; raw < from + kPiece; ++raw) dlat[raw] = replay::tanDecode(raw, 20, true, 300);
    });
    for (uint32_t raw = 0; raw < (1u << 12); ++raw) {
      roll[raw] = replay::tanDecode(raw, 12, true, replay::kPi);
    }
  }
  static constexpr uint32_t kDLatEntries = 1u << 20;
};

const arctanTables& tables() {
  static const arctanTables t;
  return t;
}

CarSample sampleOf(const replay::PackedCar& p, const arctanTables& t) {
  int64_t vx = p.VxRaw();
  int64_t vy = p.VyRaw();
  // The same fields as PackedCar::DLat() and PackedCar::Roll() read.
  double dlat = t.dlat[p.W[3] & 0xFFFFF];
  double roll = t.roll[p.W[2] & 0xFFF];
  return CarSample{p.CarIdx(), p.DLong(),       dlat,           p.Yaw(),        roll,       vx,
                   vy,         speedOf(vx, vy), p.Brakelight(), p.PitLimiter(), p.IsValid()};
}

}  // namespace

double DLatOfRaw(uint32_t raw20) { return tables().dlat[raw20 & 0xFFFFF]; }

const double* DLatTable() { return tables().dlat.get(); }

CarSample SampleOf(const replay::CarState& c) {
  return CarSample{c.CarIdx,     c.DLong,      c.DLat,   c.Yaw,
                   c.Roll,       c.VxRaw,      c.VyRaw,  speedOf(c.VxRaw, c.VyRaw),
                   c.Brakelight, c.PitLimiter, c.IsValid};
}

void FrameSamples(const replay::FrameData& frame, std::vector<CarSample>& out) {
  out.clear();
  auto packed = frame.RemoteCars.Packed();
  if (packed.empty()) {
    for (const auto& c : frame.RemoteCars) out.push_back(SampleOf(c));
    return;
  }
  const arctanTables& t = tables();
  out.reserve(packed.size());
  for (const replay::PackedCar& p : packed) out.push_back(sampleOf(p, t));
}

void FrameSamplesOfPart(const replay::FrameData& frame, size_t part, size_t parts,
                        std::vector<CarSample>& out) {
  out.clear();
  auto wanted = [&](int idx, bool valid) {
    return idx != 0 && valid && (static_cast<size_t>(idx) & 0x7F) % parts == part;
  };
  auto packed = frame.RemoteCars.Packed();
  if (packed.empty()) {
    for (const auto& c : frame.RemoteCars) {
      if (wanted(c.CarIdx, c.IsValid)) out.push_back(SampleOf(c));
    }
    return;
  }
  const arctanTables& t = tables();
  for (const replay::PackedCar& p : packed) {
    if (wanted(p.CarIdx(), p.IsValid())) out.push_back(sampleOf(p, t));
  }
}

}  // namespace stewdesk::audit
