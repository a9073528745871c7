// Frame-by-frame model of a scenario (see rpywriter.h): each call to Next
// gives the next frame's intended state, so that long replays are written
// without holding every frame in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/rpywriter/rpywriter.h"

namespace stewdesk::rpywriter {

class Simulator {
 public:
  explicit Simulator(const Scenario& sc);

  int FrameCount() const { return frames_; }
  // Fills out with frame number Frame() and advances; false after the last.
  bool Next(TruthFrame& out);
  int Frame() const { return frame_; }

 private:
  struct ResolvedEvent {
    EventKind kind;
    int car;
    int frame;
    int duration;
    double magnitude;
    int other;
    std::vector<int> pack;
  };
  struct CarModel {
    int idx = 0;
    double s = 0;  // metres driven since the start line, unbounded
    double v = 0;  // m/s
    double phase1 = 0, phase2 = 0, phase3 = 0;
  };
  // One car's state in the current frame before it becomes a CarState.
  struct Kin {
    int idx = 0;
    double s = 0;        // position along the lap, metres in [0, lap)
    int64_t dlong = 0;   // raw, after projection offsets
    double dlat = 0;
    double v = 0;        // m/s along the direction of travel
    double heading = 0;  // direction of travel, radians
    double yawOffset = 0;
    double yawRate = 0;  // rad/s
    double roll = 0, alt = 0, pitch = 0;
    double throttle = 0, brakeInput = 0;
    bool brake = false, pit = false;
  };

  ResolvedEvent resolve(const Event& e) const;
  Kin step(CarModel& car);
  void place(std::vector<Kin>& kin);
  replay::CarState toCarState(const Kin& k) const;
  replay::RefFrame toRefFrame(const Kin& k) const;
  replay::PlayerCarInputs toInputs(const Kin& k) const;
  size_t slot(int carIdx) const;  // index into cars_, or npos

  Scenario sc_;
  int frames_ = 0;
  int frame_ = 0;
  double lap_ = 0;
  std::vector<CarModel> cars_;
  std::vector<ResolvedEvent> events_;
};

}  // namespace stewdesk::rpywriter
