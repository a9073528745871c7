// Records of the decoded frame stream.
//
// Memory: remote cars are kept in their packed file form (eight 32-bit
// words, 32 bytes per car) and decoded on demand, so a decoded replay takes
// about the size of its file. FrameData::RemoteCars behaves like a
// read-only list of CarState: size(), empty(), operator[] and range-for all
// give fully decoded CarState values (by value, so iterate with
// `const auto&` or `auto`). Hot loops that need one field can read it from
// the packed form (RemoteCars.Packed()[i].DLat(), ...), which decodes
// exactly the same way. Lists built in code (tests) may hold CarState
// values directly; those come back unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/replay/bit_reader.h"

namespace stewdesk::replay {

inline constexpr double kPi = 3.14159265358979323846;

// One remote car in one frame, fully decoded.
struct CarState {
  int CarIdx = 0;          // 0..127 (0 is the pace car's slot, 63 spectators)
  int64_t DLong = 0;       // distance along the lap, raw 24-bit units
  double DLat = 0;         // lateral offset from the reference line, metres
  double Alt = 0;          // altitude
  double Yaw = 0;          // heading, radians
  double Pitch = 0;        // radians
  double Roll = 0;         // radians
  int64_t VxRaw = 0;       // velocity components, raw units (47,250 per m/s)
  int64_t VyRaw = 0;
  int64_t AngVelRaw = 0;   // yaw rate, raw
  double SteerAng = 0;     // radians
  double EngRPM = 0;
  double EngPower = 0;     // 0..1
  int Gear = 0;            // gear code, see GearName
  bool Brakelight = false;
  int StreamID = 0;        // -2..1
  bool LookLeft = false;
  bool LookRight = false;
  bool PitLimiter = false;
  bool IsValid = false;    // the record describes a car on track

  std::string GearName() const { return replay::GearName(Gear); }
};

// A remote car as stored in the file: eight little-endian words w0..w7.
// Each accessor decodes one field exactly as Decode() does.
struct PackedCar {
  std::array<uint32_t, 8> W{};

  static int64_t sext(uint32_t v, int bits) {
    const uint32_t m = 1u << (bits - 1);
    return static_cast<int64_t>(static_cast<int32_t>((v ^ m) - m));
  }
  double EngPower() const { return tanDecode(W[0] >> 26, 6, false, 1.0); }
  int64_t DLong() const { return W[1] & 0xFFFFFF; }
  bool LookLeft() const { return (W[1] >> 24) & 1; }
  bool LookRight() const { return (W[1] >> 25) & 1; }
  bool PitLimiter() const { return (W[1] >> 27) & 1; }
  int StreamID() const { return static_cast<int>(sext((W[1] >> 28) & 3, 2)); }
  bool IsValid() const { return ((W[1] >> 30) & 1) == 0; }
  double Roll() const { return tanDecode(W[2] & 0xFFF, 12, true, kPi); }
  double Alt() const { return tanDecode(W[2] >> 16, 16, true, 50); }
  double DLat() const { return tanDecode(W[3] & 0xFFFFF, 20, true, 300); }
  double EngRPM() const { return tanDecode(W[3] >> 20, 12, false, 20000); }
  int64_t VxRaw() const { return sext(W[4] & 0xFFFFFF, 24); }
  double SteerAng() const { return tanDecode(W[4] >> 24, 8, true, kPi / 2); }
  int64_t VyRaw() const { return sext(W[5] & 0xFFFFFF, 24); }
  int64_t AngVelRaw() const { return sext(W[6] & 0xFFFF, 16); }
  double Pitch() const { return tanDecode((W[6] >> 16) & 0xFFF, 12, true, kPi / 2); }
  double Yaw() const { return static_cast<double>(sext(W[7] & 0xFFFF, 16)) * kPi / 32767; }
  int CarIdx() const { return static_cast<int>((W[7] >> 16) & 0x7F); }
  bool Brakelight() const { return (W[7] >> 23) & 1; }
  int Gear() const { return static_cast<int>((W[7] >> 24) & 0xF); }

  CarState Decode() const;
};

// The remote cars of one frame (see the memory note above).
class RemoteCarList {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = CarState;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = CarState;

    Iterator() = default;
    Iterator(const RemoteCarList* list, size_t i) : list_(list), i_(i) {}
    CarState operator*() const { return (*list_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator t = *this;
      ++i_;
      return t;
    }
    bool operator==(const Iterator& o) const { return i_ == o.i_; }

   private:
    const RemoteCarList* list_ = nullptr;
    size_t i_ = 0;
  };

  RemoteCarList() = default;
  explicit RemoteCarList(const std::vector<PackedCar>& packed);
  // Cars [first, first + count) of a block that the frames of one stretch
  // of the stream share: decoding allocates once per stretch, not per frame.
  RemoteCarList(std::shared_ptr<const PackedCar[]> block, size_t first, size_t count)
      : block_(std::move(block)), packed_(block_.get() + first, count) {}

  size_t size() const { return plain_.empty() ? packed_.size() : plain_.size(); }
  bool empty() const { return size() == 0; }
  CarState operator[](size_t i) const { return plain_.empty() ? packed_[i].Decode() : plain_[i]; }
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

  // The packed records; empty for a list built from CarState values.
  std::span<const PackedCar> Packed() const { return packed_; }

  // For lists built in code (tests, tools): each call copies the list.
  void push_back(const PackedCar& c);
  void push_back(const CarState& c);  // switches the list to plain values
  void clear() {
    block_.reset();
    packed_ = {};
    plain_.clear();
  }

 private:
  std::shared_ptr<const PackedCar[]> block_;
  std::span<const PackedCar> packed_;
  std::vector<CarState> plain_;
};

// The recording player's inputs (12-byte record of a type-1 chunk).
struct PlayerCarInputs {
  int Gear = 0;            // gear code, see GearName
  double EngRPM = 0;
  double SteerAng = 0;     // steering wheel angle, radians
  double Throttle = 0;     // 0..1
  double Brake = 0;        // 0..1
  double Handbrake = 0;    // 0..1

  std::string GearName() const { return replay::GearName(Gear); }
};

// The player's reference frame as decoded from the bit stream.
struct RefFrame {
  std::array<double, 3> R{};  // position
  std::array<double, 3> V{};  // velocity, m/s
  std::array<double, 3> W{};  // angular velocity, rad/s
  std::array<double, 4> Q{};  // orientation quaternion
  int SI = 0;                 // section index
};

struct PlayerCarState {
  std::array<double, 3> Pos{};
  std::array<double, 3> Vel{};     // m/s
  std::array<double, 3> AngVel{};  // rad/s
  std::array<double, 4> Orient{};
  int SectionIndex = 0;
};

struct SessionTime {
  int SessionTimeHundredths = 0;  // 24 bits
  int SessionNum = 0;             // 6 bits
  int SessionState = 0;           // 4 bits
  int SessionCookie = 0;          // 4 bits
};

struct FrameData {
  int64_t FrameIndex = 0;  // 0-based, keyframes not counted; position in the list
  int64_t Offset = 0;      // file offset of the frame header
  int Size = 0;            // frame size including its 8-byte header
  int TickTime = 0;        // low 10 bits of the header's tick
  int Flags = 0;
  RemoteCarList RemoteCars;
  std::optional<replay::PlayerCarInputs> PlayerCarInputs;
  std::optional<replay::PlayerCarState> PlayerCarState;
  std::optional<replay::SessionTime> SessionTime;
};

}  // namespace stewdesk::replay
