#include "internal/replay/frame_data.h"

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

void RemoteCarList::push_back(const PackedCar& c) {
  if (plain_.empty()) {
    packed_.push_back(c);
  } else {
    plain_.push_back(c.Decode());
  }
}

void RemoteCarList::push_back(const CarState& c) {
  if (plain_.empty()) {
    plain_.reserve(packed_.size() + 1);
    for (const PackedCar& p : packed_) plain_.push_back(p.Decode());
    packed_.clear();
    packed_.shrink_to_fit();
  }
  plain_.push_back(c);
}

}  // namespace stewdesk::replay
