/*
 * Decodes packed cars into plain values and lets a RemoteCarList grow in either form. A list holds
 * packed records or CarState values, not both: adding a CarState converts what is there, and later
 * packed cars are decoded on entry until clear().
 */
#include "internal/replay/frame_data.h"

#include <algorithm>

namespace stewdesk::replay {

CarState PackedCar::Decode() const {
  CarState c;
  c.CarIdx = CarIdx();
  c.DLong = DLong();
  c.DLat = DLat();
  c.Alt = Alt();
  c.Yaw = Yaw();
  c.Pitch = Pitch();
  c.Roll = Roll();
  c.VxRaw = VxRaw();
  c.VyRaw = VyRaw();
  c.AngVelRaw = AngVelRaw();
  c.SteerAng = SteerAng();
  c.EngRPM = EngRPM();
  c.EngPower = EngPower();
  c.Gear = Gear();
  c.Brakelight = Brakelight();
  c.StreamID = StreamID();
  c.LookLeft = LookLeft();
  c.LookRight = LookRight();
  c.PitLimiter = PitLimiter();
  c.IsValid = IsValid();
  return c;
}

namespace {

// room must be at least cars.size(); extra slots start as zero words.
std::shared_ptr<const PackedCar[]> copyOf(std::span<const PackedCar> cars, size_t room) {
  std::shared_ptr<PackedCar[]> block(new PackedCar[room]);
  std::copy(cars.begin(), cars.end(), block.get());
  return block;
}

}  // namespace

RemoteCarList::RemoteCarList(const std::vector<PackedCar>& packed)
    : block_(copyOf(packed, packed.size())), packed_(block_.get(), packed.size()) {}

void RemoteCarList::push_back(const PackedCar& c) {
  if (!plain_.empty()) {
    plain_.push_back(c.Decode());
    return;
  }
  const size_t n = packed_.size();
  std::shared_ptr<const PackedCar[]> grown = copyOf(packed_, n + 1);
  // The cast is valid because copyOf allocates a non-const array, and no other list shares this
  // new block yet.
  const_cast<PackedCar&>(grown[n]) = c;
  block_ = std::move(grown);
  packed_ = std::span<const PackedCar>(block_.get(), n + 1);
}

void RemoteCarList::push_back(const CarState& c) {
  if (plain_.empty()) {
    plain_.reserve(packed_.size() + 1);
    // Decoding must precede the reset, since packed_ points into block_.
    for (const PackedCar& p : packed_) plain_.push_back(p.Decode());
    block_.reset();
    packed_ = {};
  }
  plain_.push_back(c);
}

}  // namespace stewdesk::replay
