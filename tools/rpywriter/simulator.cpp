/*
 * Plays a scenario forward on a circular track, one frame at a time. The constructor places the
 * cars, draws their random phases and fills in event defaults. Next then runs step for each car,
 * lets place shift cars that an event wants beside another, and converts the results to the output
 * structures. Position and speed in CarModel carry over between frames, while Kin is rebuilt each
 * time, so effects written only to Kin leave a car's own course undisturbed. Because step
 * integrates that state, frames come out in order, with no way to jump ahead.
 */
#include "tools/rpywriter/simulator.h"

#include <algorithm>
#include <cmath>

#include "tools/rpywriter/splitmix.h"

namespace stewdesk::rpywriter {
namespace {

using replay::kPi;

constexpr double kMeanSpeed = 48;       // m/s
constexpr double kAccel = 8;            // m/s^2, recovery towards the profile
constexpr double kNaturalDecel = 6;     // m/s^2
constexpr double kPitDecel = 15;        // m/s^2
constexpr double kEmergencyDecel = 14;  // m/s^2
constexpr double kPitSpeed = 22;        // m/s
constexpr double kPitDLat = -14;        // metres
constexpr int kPitRamp = 60;            // frames to and from the pit lane line
constexpr int kPlaceRamp = 30;          // frames to and from a placement
constexpr double kDt = 1.0 / kFramesPerSecond;
constexpr double kAngVelRawPerRad = 1000;  // raw yaw-rate units per rad/s
constexpr double kSpinRecovery = 0.05;     // rad per frame back to the direction of travel

double wrap(double a) { return std::remainder(a, 2 * kPi); }

// Half-open: frame from counts, from + len does not, and a length of zero or less matches nothing.
bool within(int f, int from, int len) { return f >= from && f < from + len; }

// A raw DLong brought into [0, kLapRaw).
int64_t wrapDLong(int64_t dlong) { return (dlong % kLapRaw + kLapRaw) % kLapRaw; }

// The speed every car aims for at s metres into a lap of lap metres.
double profileSpeed(double s, double lap) {
  return kMeanSpeed * (1 + 0.12 * std::sin(6 * kPi * s / lap));
}

}  // namespace

Simulator::Simulator(const Scenario& sc) : sc_(sc) {
  frames_ = std::max(0, static_cast<int>(std::lround(sc.Seconds * kFramesPerSecond)));
  // The floor of 100 m keeps the divisions by lap_ away from zero.
  lap_ = sc.LapMeters > 100 ? sc.LapMeters : 100;
  SplitMix rng(sc.Seed);
  const int n = std::clamp(sc.Cars, 0, 62);
  auto add = [&](int idx, double s) {
    CarModel c;
    c.idx = idx;
    c.s = s;
    // Three draws per car in the order of adding, so with the same seed a pace car changes the
    // phases of the cars added after it.
    c.phase1 = rng.Uniform() * 2 * kPi;
    c.phase2 = rng.Uniform() * 2 * kPi;
    c.phase3 = rng.Uniform() * 2 * kPi;
    cars_.push_back(c);
  };
  if (sc.PaceCar) add(0, 0.05 * lap_);
  // Evenly spaced, car 1 in front; all follow the same speed profile, so
  // nobody overtakes unless an event makes it.
  for (int k = 1; k <= n; k++) add(k, lap_ - (k - 1) * lap_ / n + 0.3 * lap_);
  for (CarModel& c : cars_) {
    // Starting places can lie past the line: with 4 cars on a 4000 m lap, car 1 gets 5200 and
    // wraps to 1200. Its speed is looked up for the wrapped place, so the field starts already
    // rolling.
    c.s = std::fmod(c.s, lap_);
    c.v = c.idx == 0 ? 0 : profileSpeed(c.s, lap_);
  }
  for (const Event& e : sc.Events) events_.push_back(resolve(e));
}

// A miss gives the largest size_t, which then fails the caller's check against kin.size().
size_t Simulator::slot(int carIdx) const {
  for (size_t i = 0; i < cars_.size(); i++) {
    if (cars_[i].idx == carIdx) return i;
  }
  return static_cast<size_t>(-1);
}

// Fills in what the scenario left open. A duration of zero or less takes the default, but a
// magnitude only when it is exactly 0, so negative magnitudes survive. The unit of magnitude
// depends on the kind. The player kinds and the speed shock replace the event's car with the
// player's.
Simulator::ResolvedEvent Simulator::resolve(const Event& e) const {
  ResolvedEvent r{e.Kind, e.CarIdx, e.Frame, e.Duration, e.Magnitude, e.OtherCarIdx, e.PackCars};
  auto def = [](int& v, int d) { if (v <= 0) v = d; };
  auto defm = [](double& v, double d) { if (v == 0) v = d; };
  switch (e.Kind) {
    case EventKind::kSpin: def(r.duration, 24); defm(r.magnitude, 0.3); break;
    case EventKind::kHardDecelBraking:
    case EventKind::kHardDecelNoBrake: def(r.duration, 4); defm(r.magnitude, 200000); break;
    case EventKind::kOffTrackJump: def(r.duration, 3); defm(r.magnitude, 3000000); break;
    case EventKind::kUnsafeRejoin: def(r.duration, 30); defm(r.magnitude, 50); break;
    case EventKind::kAgainstPack:
      def(r.duration, 40);
      if (r.pack.empty()) {
        const int n = std::clamp(sc_.Cars, 0, 62);
        for (int step = 1; step < n && r.pack.size() < 4; step++) {
          // Takes the following car numbers and wraps after the last: with 10 cars and subject 9,
          // the first two candidates are 10 and 1.
          int c = (e.CarIdx - 1 + step) % n + 1;
          if (c != sc_.PlayerCarIdx) r.pack.push_back(c);
        }
      }
      break;
    case EventKind::kSideBySide:
      def(r.duration, 60);
      defm(r.magnitude, 3);
      if (r.other < 0) r.other = e.CarIdx + 1;
      break;
    case EventKind::kRollImpulse: def(r.duration, 10); defm(r.magnitude, 0.3); break;
    case EventKind::kSpeedShock: def(r.duration, 1); defm(r.magnitude, 40); r.car = sc_.PlayerCarIdx; break;
    case EventKind::kPlayerEmergencyBrake: def(r.duration, 60); defm(r.magnitude, 1.0); r.car = sc_.PlayerCarIdx; break;
    case EventKind::kPlayerYawImpulse: def(r.duration, 20); defm(r.magnitude, 3); r.car = sc_.PlayerCarIdx; break;
  }
  return r;
}

// Advances one car by a frame. The first pass over the events changes car.v, which lasts, and must
// run before the position is integrated. The second pass changes only k.
Simulator::Kin Simulator::step(CarModel& car) {
  const int f = frame_;
  Kin k;
  k.idx = car.idx;
  const double t = f * kDt;

  if (car.idx == 0) {  // the pace car waits in the pit lane
    k.s = car.s;
    k.dlat = kPitDLat;
    k.pit = true;
  } else {
    const PitStop* pit = nullptr;
    for (const PitStop& p : sc_.PitStops) {
      if (p.CarIdx == car.idx && within(f, p.Frame, p.Duration)) pit = &p;
    }
    double target = profileSpeed(std::fmod(car.s, lap_), lap_);
    double decel = kNaturalDecel;
    if (pit) {
      // The middle third is the standstill: a 300-frame stop aims for 22 m/s, then for 0 in its
      // frames 100 to 199, then for 22 again.
      const int third = pit->Duration / 3;
      target = within(f, pit->Frame + third, third) ? 0 : kPitSpeed;
      decel = kPitDecel;
    }
    // While an event slows the car down it does not pick up speed again.
    bool slowing = false;
    for (const ResolvedEvent& e : events_) {
      if (e.car == car.idx && within(f, e.frame, e.duration) &&
          (e.kind == EventKind::kSpin || e.kind == EventKind::kHardDecelBraking ||
           e.kind == EventKind::kHardDecelNoBrake || e.kind == EventKind::kPlayerEmergencyBrake)) {
        slowing = true;
      }
    }
    const double dv = std::clamp(target - car.v, -decel * kDt, slowing ? 0.0 : kAccel * kDt);
    car.v += dv;
    k.brake = dv < -1.0 * kDt;
    k.throttle = dv > 0 ? 0.7 + 0.3 * dv / (kAccel * kDt) : (k.brake ? 0.0 : 0.55);
    // Slowing at 6 m/s^2 gives 0.15; pit braking at 15 would give 0.375 and is capped at 0.25.
    k.brakeInput = k.brake ? std::clamp(-dv / kDt / 40, 0.0, 0.25) : 0.0;
    k.pit = pit != nullptr;

    for (const ResolvedEvent& e : events_) {
      if (e.car != car.idx) continue;
      switch (e.kind) {
        case EventKind::kSpin:
          // The factors multiply to one third over the whole event; with 24 frames each is about
          // 0.955.
          if (within(f, e.frame, e.duration)) car.v *= std::pow(1.0 / 3, 1.0 / e.duration);
          break;
        case EventKind::kHardDecelBraking:
        case EventKind::kHardDecelNoBrake:
          if (within(f, e.frame, e.duration)) car.v = std::max(0.0, car.v - e.magnitude / kRawPerMPS);
          break;
        case EventKind::kSpeedShock:
          // Magnitude is in km/h here: 40 takes off 11.1 m/s, once, in the first frame, whatever
          // the duration.
          if (f == e.frame) car.v = std::max(0.0, car.v - e.magnitude / 3.6);
          break;
        case EventKind::kPlayerEmergencyBrake:
          if (within(f, e.frame, e.duration)) {
            car.v = std::max(0.0, car.v - kEmergencyDecel * kDt);
            k.brakeInput = e.magnitude;
            k.throttle = 0;
            k.brake = true;
          }
          break;
        default:
          break;
      }
    }
    car.s += car.v * kDt;
    k.s = std::fmod(car.s, lap_);
    k.v = car.v;
    // The large wave is a common line tied to the place on the lap; the two small ones add up to
    // 0.4 m of drift that differs by car through its phases.
    k.dlat = 4 * std::sin(6 * kPi * k.s / lap_ + 1) + 0.25 * std::sin(0.7 * t + car.phase1) +
             0.15 * std::sin(1.9 * t + car.phase2);
    if (pit) {
      // Both counts are 0 at the ends of the stop, so the car leaves and rejoins its line without
      // a jump. The full offset needs at least 121 frames; a 90-frame stop peaks at 44/60 of the
      // way.
      const int in = f - pit->Frame, out = pit->Frame + pit->Duration - 1 - f;
      const double a = std::min(1.0, std::min(in, out) / static_cast<double>(kPitRamp));
      k.dlat = k.dlat * (1 - a) + kPitDLat * a;
    }
  }
  k.heading = 2 * kPi * k.s / lap_ + kPi / 2;
  k.yawRate = k.v / (lap_ / (2 * kPi));
  k.dlong = static_cast<int64_t>(k.s / lap_ * kLapRaw) % kLapRaw;
  k.alt = 3 * std::sin(2 * kPi * k.s / lap_);
  k.pitch = -3 * 2 * kPi / lap_ * std::cos(2 * kPi * k.s / lap_);
  k.roll = -0.02 + 0.003 * std::sin(1.3 * t + car.phase3);

  for (const ResolvedEvent& e : events_) {
    if (e.car != car.idx) continue;
    switch (e.kind) {
      case EventKind::kSpin:
        if (within(f, e.frame, e.duration)) {
          k.yawOffset = e.magnitude * (f - e.frame + 1);
          k.yawRate += e.magnitude * kFramesPerSecond;
        } else if (f >= e.frame + e.duration) {
          // Then the car turns back to its direction of travel, slowly
          // enough not to look like spinning on.
          const double left = std::remainder(e.magnitude * e.duration, 2 * kPi);
          // Whole turns are dropped first: 0.3 rad over 24 frames makes 7.2 rad, which leaves
          // 0.917. That shrinks by 0.05 per frame and is gone in the 19th.
          const double back = std::fabs(left) - kSpinRecovery * (f - e.frame - e.duration + 1);
          if (back > 0) {
            k.yawOffset = std::copysign(back, left);
            k.yawRate -= std::copysign(kSpinRecovery * kFramesPerSecond, left);
          }
        }
        break;
      case EventKind::kHardDecelBraking:
        if (within(f, e.frame - 1, e.duration + 1)) k.brake = true;
        break;
      case EventKind::kHardDecelNoBrake:
        if (within(f, e.frame - 1, e.duration + 2)) k.brake = false;
        break;
      case EventKind::kOffTrackJump:
        if (within(f, e.frame, e.duration)) {
          // Only the reported position jumps. car.s is untouched, so the car is back on its course
          // in the first frame after the event.
          k.dlong = wrapDLong(k.dlong + static_cast<int64_t>(e.magnitude));
          k.dlat += 120;
        }
        break;
      case EventKind::kUnsafeRejoin:
        if (within(f, e.frame, e.duration)) k.dlat += e.magnitude;
        if (within(f, e.frame, e.duration + 1)) k.brake = false;
        break;
      case EventKind::kAgainstPack:
        if (within(f, e.frame, e.duration)) k.yawOffset = kPi;
        break;
      case EventKind::kRollImpulse:
        if (within(f, e.frame, e.duration)) {
          k.roll += e.magnitude * (1 - static_cast<double>(f - e.frame) / e.duration);
        }
        break;
      case EventKind::kPlayerYawImpulse: {
        // Magnitude is in rad/s here, unlike the spin's radians per frame; peak is the offset
        // reached in the impulse's last frame.
        const double peak = e.magnitude * e.duration * kDt;
        if (within(f, e.frame, e.duration)) {
          k.yawOffset = e.magnitude * (f - e.frame + 1) * kDt;
          k.yawRate += e.magnitude;
        } else if (f >= e.frame + e.duration) {
          // Back to the direction of travel at 1 rad/s.
          const double back = peak - (f - e.frame - e.duration + 1) * kDt;
          if (back > 0) {
            k.yawOffset = back;
            k.yawRate -= 1;
          }
        }
        break;
      }
      default:
        break;
    }
  }
  return k;
}

// Moves the cars that events place next to another car: a 30-frame blend
// from their own course to the placed one and back.
void Simulator::place(std::vector<Kin>& kin) {
  const int f = frame_;
  // Relies on kin having the same order as cars_, which holds because Next fills it from that
  // list.
  auto at = [&](int idx) -> Kin* {
    size_t i = slot(idx);
    return i < kin.size() ? &kin[i] : nullptr;
  };
  // Weight of the placed course: 1/31 up to 30/31 over the 30 frames before, 1 during, then 30/31
  // down to 1/31.
  auto blend = [&](int from, int len) {
    if (within(f, from, len)) return 1.0;
    if (within(f, from - kPlaceRamp, kPlaceRamp)) return (f - (from - kPlaceRamp) + 1.0) / (kPlaceRamp + 1);
    if (within(f, from + len, kPlaceRamp)) return 1 - (f - (from + len) + 1.0) / (kPlaceRamp + 1);
    return 0.0;
  };
  auto moveTo = [&](Kin& k, const Kin& ref, double a, int64_t dDLong, double dlat) {
    int64_t target = wrapDLong(ref.dlong + dDLong);
    int64_t diff = target - k.dlong;
    // Takes the short way round the lap: from 0.95 to 0.05 of a lap the difference of -0.9 becomes
    // +0.1, so the car crosses the line instead of running backwards.
    if (diff > kLapRaw / 2) diff -= kLapRaw;
    if (diff < -kLapRaw / 2) diff += kLapRaw;
    k.dlong = wrapDLong(k.dlong + static_cast<int64_t>(std::llround(a * diff)));
    k.s = static_cast<double>(k.dlong) / kLapRaw * lap_;
    k.heading = 2 * kPi * k.s / lap_ + kPi / 2;
    k.dlat += a * (dlat - k.dlat);
    k.v += a * (ref.v - k.v);
  };
  for (const ResolvedEvent& e : events_) {
    const Kin* subject = at(e.car);
    if (!subject) continue;
    const Kin ref = *subject;
    switch (e.kind) {
      case EventKind::kUnsafeRejoin: {
        Kin* o = e.other >= 0 ? at(e.other) : nullptr;
        // With frame 100 and duration 30 the other car is held from 70 to 159, which covers the
        // event itself (100 to 129) and 30 frames on each side.
        const int from = e.frame + e.duration - 60;
        const double a = blend(from, 90);
        if (o && a > 0) moveTo(*o, ref, a, -10000, o->dlat);
        break;
      }
      case EventKind::kAgainstPack: {
        static constexpr int64_t kOffsets[] = {-16000, -8000, 8000, 16000};
        const double a = blend(e.frame, e.duration);
        if (a <= 0) break;
        for (size_t j = 0; j < e.pack.size() && j < 4; j++) {
          Kin* o = at(e.pack[j]);
          // Spreads the four cars across -3, -1, 1 and 3 m around the subject's line.
          const double lineDLat = ref.dlat + (static_cast<double>(j) - 1.5) * 2;
          if (o) moveTo(*o, ref, a, kOffsets[j], lineDLat);
        }
        break;
      }
      case EventKind::kSideBySide: {
        Kin* o = at(e.other);
        const double a = blend(e.frame, e.duration);
        if (o && a > 0) moveTo(*o, ref, a, 1000, ref.dlat + e.magnitude);
        break;
      }
      default:
        break;
    }
  }
}

replay::CarState Simulator::toCarState(const Kin& k) const {
  replay::CarState c;
  c.CarIdx = k.idx;
  c.DLong = k.dlong;
  c.DLat = k.dlat;
  c.Alt = k.alt;
  // Yaw includes the offset while the velocity below uses heading alone, which is how a car can
  // point away from where it moves.
  c.Yaw = wrap(k.heading + k.yawOffset);
  c.Pitch = k.pitch;
  c.Roll = k.roll;
  c.VxRaw = std::llround(k.v * std::cos(k.heading) * kRawPerMPS);
  c.VyRaw = std::llround(k.v * std::sin(k.heading) * kRawPerMPS);
  c.AngVelRaw = std::llround(std::clamp(k.yawRate * kAngVelRawPerRad, -32767.0, 32767.0));
  c.SteerAng = std::clamp(3.0 / (lap_ / (2 * kPi)) + 0.02 * (k.yawRate - k.v / (lap_ / (2 * kPi))), -1.5, 1.5);
  const int gear = k.v < 0.5 ? 1 : std::min(6, 1 + static_cast<int>(k.v / 10));
  // At 48 m/s this gives 6, with 9600 rpm below; under 0.5 m/s it gives 1.
  c.Gear = k.v < 0.5 ? 1 : gear + 1;
  c.EngRPM = 4000 + 7000 * std::fmod(k.v / 10, 1.0);
  c.EngPower = k.throttle;
  c.Brakelight = k.brake;
  c.PitLimiter = k.pit;
  c.IsValid = true;
  return c;
}

replay::PlayerCarInputs Simulator::toInputs(const Kin& k) const {
  replay::PlayerCarInputs in;
  const replay::CarState c = toCarState(k);
  in.Gear = c.Gear;
  in.EngRPM = c.EngRPM;
  in.SteerAng = c.SteerAng * 14;
  in.Throttle = k.throttle;
  in.Brake = k.brakeInput;
  in.Handbrake = 0;
  return in;
}

replay::RefFrame Simulator::toRefFrame(const Kin& k) const {
  replay::RefFrame r;
  const double phi = 2 * kPi * k.s / lap_;
  const double radius = lap_ / (2 * kPi) + k.dlat;
  r.R = {radius * std::cos(phi), radius * std::sin(phi), k.alt};
  r.V = {k.v * std::cos(k.heading), k.v * std::sin(k.heading), 0};
  r.W = {0, 0, k.yawRate};
  const double yaw = wrap(k.heading + k.yawOffset);
  // A rotation about the vertical axis alone, in x, y, z, w order; pitch and roll do not enter.
  r.Q = {0, 0, std::sin(yaw / 2), std::cos(yaw / 2)};
  r.SI = static_cast<int>(k.s / lap_ * 20);
  return r;
}

bool Simulator::Next(TruthFrame& out) {
  if (frame_ >= frames_) return false;
  std::vector<Kin> kin;
  kin.reserve(cars_.size());
  for (CarModel& c : cars_) kin.push_back(step(c));
  // Needs the whole field stepped first, since a placed car is positioned from another car's state
  // in this same frame.
  place(kin);
  out.Cars.clear();
  out.Cars.reserve(kin.size());
  const Kin* player = nullptr;
  for (const Kin& k : kin) {
    out.Cars.push_back(toCarState(k));
    if (k.idx == sc_.PlayerCarIdx) player = &k;
  }
  if (player) {
    out.Inputs = toInputs(*player);
    out.Ref = toRefFrame(*player);
  } else {
    out.Inputs = {};
    out.Ref = {};
  }
  const double secs = sc_.SessionStartSeconds + frame_ * kDt;
  // Keeps 24 bits, so the clock wraps after about 46.6 hours.
  out.Time.SessionTimeHundredths = static_cast<int>(std::lround(secs * 100)) & 0xFFFFFF;
  out.Time.SessionNum = 2;
  out.Time.SessionState = 4;
  out.Time.SessionCookie = 1;
  frame_++;
  return true;
}

std::vector<TruthFrame> Simulate(const Scenario& sc) {
  Simulator sim(sc);
  std::vector<TruthFrame> out(static_cast<size_t>(sim.FrameCount()));
  for (TruthFrame& f : out) sim.Next(f);
  return out;
}

}  // namespace stewdesk::rpywriter
