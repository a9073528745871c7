// A writer of synthetic but structurally valid replay files, so that tests,
// benchmarks and the demo have real input without a replay recorded by the
// simulator. The content is a deterministic function of the Scenario (its
// Seed included): cars lap along DLong with a wrap at the line, follow a
// racing line with a little noise in DLat, head along the direction of
// travel, make pit stops with the limiter on, and the recording player's
// car carries inputs and a reference frame. Events inject the situations
// the audit looks for.
//
// Units: DLong in raw units, 2^24 per lap; speeds in raw units of 47,250
// per m/s (remote cars) or m/s (player reference frame); angles in radians.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/replay/frame_data.h"

namespace stewdesk::rpywriter {

inline constexpr int64_t kLapRaw = 1 << 24;   // DLong units per lap
inline constexpr double kRawPerMPS = 47250;    // remote car velocity units per m/s
inline constexpr int kFramesPerSecond = 60;

enum class EventKind {
  // Car CarIdx rotates by Magnitude rad per frame (default 0.3) for
  // Duration frames (default 24) while it slows to a third of its speed,
  // then turns back to its direction of travel at 0.05 rad per frame (the
  // short way) and drives on.
  kSpin,
  // Car CarIdx loses Magnitude raw speed units per frame (default 200,000)
  // for Duration frames (default 4), then drives on at the reduced speed
  // and recovers slowly. The brake light is on from the frame before.
  kHardDecelBraking,
  // As kHardDecelBraking with the brake light off throughout.
  kHardDecelNoBrake,
  // The track projection of car CarIdx jumps: for Duration frames (default
  // 3) DLong is moved by Magnitude raw units (default 3,000,000) and DLat
  // by +120 m, then both come back.
  kOffTrackJump,
  // Car CarIdx leaves its line: its DLat is offset by Magnitude metres
  // (default 50) for Duration frames (default 30) and then snaps straight
  // back in one frame, the brake light off all the time. When OtherCarIdx
  // is set, that car runs 10,000 DLong units behind it from 60 frames
  // before the rejoin until 30 frames after it. The offset counts against
  // the audit's lateral baseline only where other cars pass the same
  // stretch during the replay (enough cars, a short lap or a long replay).
  kUnsafeRejoin,
  // Car CarIdx points against the traffic (heading + pi) for Duration
  // frames (default 40) while the cars of PackCars (default: the four next
  // car indices) run around it at -16,000, -8,000, +8,000 and +16,000 DLong
  // units, 2 m apart sideways, all heading the normal way.
  kAgainstPack,
  // Car OtherCarIdx (default: CarIdx + 1) runs beside car CarIdx for
  // Duration frames (default 60): 1,000 DLong units ahead of it and
  // Magnitude metres to the side (default 3).
  kSideBySide,
  // Car CarIdx's roll steps by Magnitude rad (default 0.3) at Frame and
  // decays back to its usual value over the following 10 frames.
  kRollImpulse,
  // The player's speed drops by Magnitude km/h (default 40) in one frame at
  // Frame and then recovers over 2 seconds. CarIdx is ignored.
  kSpeedShock,
  // The player brakes at Magnitude (default 1.0) from Frame for Duration
  // frames (default 60), slowing down; brake input 0 before. CarIdx ignored.
  kPlayerEmergencyBrake,
  // The player's angular velocity about the vertical axis is Magnitude
  // rad/s (default 3) for Duration frames (default 20), the heading turning
  // with it. CarIdx is ignored.
  kPlayerYawImpulse,
};

struct Event {
  EventKind Kind = EventKind::kSpin;
  int CarIdx = 1;         // the car the event happens to (remote-car events)
  int Frame = 0;          // first frame of the event
  int Duration = 0;       // frames; 0 means the kind's default
  double Magnitude = 0;   // 0 means the kind's default
  int OtherCarIdx = -1;   // second car where the kind takes one
  std::vector<int> PackCars;  // kAgainstPack only
};

// The car drives into the pit lane at Frame: limiter on, 22 m/s, DLat -14 m,
// for Duration frames, standing still for the middle third.
struct PitStop {
  int CarIdx = 1;
  int Frame = 0;
  int Duration = 600;
};

struct Scenario {
  int Cars = 8;           // cars on track at indices 1..Cars (at most 62)
  double Seconds = 30;    // frames = round(Seconds * 60)
  double LapMeters = 4000;
  uint64_t Seed = 1;
  int64_t SessionID = 424242;
  std::string Track = "synthetic_ring\\full";  // track layout text
  std::string Server = "Synthetic Server";
  std::string Timestamp = "2026-12-31T12:00:00Z";
  std::string UserName = "Recording User";
  double SessionStartSeconds = 5000;  // session clock at frame 0
  int SessionTimeEvery = 6;           // a session-time chunk every Nth frame
  // Driver names of cars 1..Cars in order; generated where missing.
  std::vector<std::string> Names;
  // Ticket-like name that WriteReplayInto gives the file.
  std::string FileName = "1000001_synthetic.rpy";
  int PlayerCarIdx = 1;            // car of the recording user (the protester)
  int64_t PlayerCustID = 500001;   // header user id = that driver's customer id
  int64_t FirstCustID = 500001;    // customer id of car 1; car k has FirstCustID + k - 1
  bool PaceCar = true;             // roster and track entry at index 0, customer id -1
  bool Spectator = false;          // a roster entry at index 63
  int StreamPad = 16;              // frames start at "PTPR" + 12 or + 16
  int KeyframeEvery = 600;         // a "VERS" keyframe before every Nth frame; 0: none
  bool Schema = true;              // write a " HVS" schema for the local car
  bool SchemaSkipEntries = true;   // schema entries of types 1 and 5 before the ref frame
  bool ExtraChunks = true;         // chunks of types the reader must skip
  std::vector<std::string> SessionPhases = {"RACE"};
  std::vector<std::string> Assets = {"synthetic_ring", "carpack"};
  std::vector<PitStop> PitStops;
  std::vector<Event> Events;
};

// What the writer means each frame to hold, before quantization: remote
// cars (pace car and player car included) in index order, the player's
// inputs and reference frame, and the session time.
struct TruthFrame {
  std::vector<replay::CarState> Cars;
  replay::PlayerCarInputs Inputs;
  replay::RefFrame Ref;
  replay::SessionTime Time;
};
std::vector<TruthFrame> Simulate(const Scenario& sc);

// The replay file's bytes for the scenario.
std::string WriteReplay(const Scenario& sc);

// Writes the replay to path atomically (0644).
base::Status WriteReplayFile(const std::string& path, const Scenario& sc);
// Writes the replay as dir/sc.FileName (dir created when missing); returns
// the file's path.
base::Result<std::string> WriteReplayInto(const std::string& dir, const Scenario& sc);

// The demo preset: three minutes, 20 cars, a few incidents and pit stops.
Scenario DemoScenario();

// Encodings that invert the reader's field decodings (nearest raw value,
// clamped to the field's range).
replay::PackedCar PackCar(const replay::CarState& c);
uint32_t tanEncode(double value, int bits, bool isSigned, double scale);

}  // namespace stewdesk::rpywriter
