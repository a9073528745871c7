// Shared pieces of the incident detectors: angle helpers and the
// collector that keeps findings in their order of production.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "internal/audit/car_sample.h"
#include "internal/audit/decoded_replay.h"
#include "internal/audit/finding.h"

namespace stewdesk::audit::detail {

inline constexpr double kPi = std::numbers::pi;

// a brought into [-pi, pi] by whole turns. Decoded angles differ by at
// most two turns; anything larger (only from cars built in code) is first
// reduced in one step so that the loops stay short.
inline double wrapAngle(double a) {
  if (!std::isfinite(a)) return a;
  if (std::fabs(a) > 8 * kPi) a = std::remainder(a, 2 * kPi);
  while (a > kPi) a -= 2 * kPi;
  while (a < -kPi) a += 2 * kPi;
  return a;
}

inline double deg(double a) { return a * 180 / kPi; }

// The stages of detection, in the order their findings are produced.
enum class Stage : int {
  kPerCar = 2,  // spin, deceleration, jump, rejoin
  kWrongDirection = 3,
  kProximity = 4,
  kRoll = 5,
  kPlayer = 6,
};

// Collects the findings of one task of detection (a set of cars, a chunk
// of frames, the protester), remembering for each where it stands in the
// canonical order: stage by stage; in per-car stages car by car
// ascending; inside a car or a per-frame stage, in emission order.
// TakeAll() merges the tasks, sorted by frame with that order kept among
// findings of one frame, so the report does not depend on how the work
// was split or interleaved. Findings that tie on (frame, stage, car) always
// come from the same task.
class FindingCollector {
 public:
  FindingCollector(const DecodedReplay& d, int task) : d_(d), task_(task) {}

  // Adds a finding anchored at f.Frame; fills its SessionTime.
  void Add(Stage stage, int64_t car, Finding f);

  static std::vector<Finding> TakeAll(std::vector<FindingCollector>& tasks);

 private:
  struct Key {
    int frame;
    int stage;
    int64_t car;
    int task;
    uint64_t seq;
  };
  const DecodedReplay& d_;
  int task_;
  std::vector<Finding> findings_;
  std::vector<Key> keys_;
};

// The per-car detectors (spin, deceleration, jump, rejoin, roll) over the
// observations of one car, fed one observation at a time in frame order.
class CarWalk {
 public:
  // Feeds the next observation: car is one of the cars of frame, relDLat
  // its relative lateral offset.
  void Step(const replay::FrameData& frame, const CarSample& car, std::optional<double> relDLat,
            FindingCollector& out);

 private:
  void perCar(const replay::FrameData& frame, const CarSample& cur, std::optional<double> relDLat,
              FindingCollector& out);
  void spin(int frame, const CarSample& cur, FindingCollector& out);
  void decel(int frame, const CarSample& cur, FindingCollector& out);
  void jump(int frame, const CarSample& cur, FindingCollector& out);
  void rejoin(const replay::FrameData& frame, const CarSample& cur, double r,
              FindingCollector& out);
  static std::vector<int64_t> nearbyCars(const replay::FrameData& frame, const CarSample& cur);
  void roll(int frame, const CarSample& cur, FindingCollector& out);
  void endSpin(FindingCollector& out, int64_t car);
  void endDecel(FindingCollector& out, int64_t car);

  int64_t n_ = 0;  // observations seen so far; the current one is obs[n_]
  CarSample prev_;
  double prev2Roll_ = 0;

  int spinCount_ = 0;
  int spinFirst_ = 0;
  double spinPeak_ = 0;

  int decelCount_ = 0;
  int decelFirst_ = 0;
  bool decelBraking_ = false;
  double decelPeak_ = 0;

  bool jumpLatch_ = false;

  int64_t rejoinStart_ = -1;  // observation position u, -1 when no run
  double rejoinPeak_ = 0;

  // brakeBefore_[j % size] = brake-light observations among obs[0 .. j-1],
  // kept for the last positions a rejoin window can reach back to.
  static constexpr int kBrakeRing = 32;
  int64_t brakeBefore_[kBrakeRing] = {};
  int64_t brakeCount_ = 0;  // brake-light observations among obs[0 .. n_-1]
};

// The per-frame detectors.
void DetectWrongDirection(int frame, const std::vector<CarSample>& cars,
                          std::vector<int>& lastBucket, FindingCollector& out);
void DetectProximity(int frame, const std::vector<CarSample>& cars, std::vector<int>& lastBucket,
                     FindingCollector& out);

// The protester detectors over all frames.
void DetectPlayer(const DecodedReplay& d, FindingCollector& out);

// DetectV2Findings with the work split over the given number of threads;
// the result is the same for every number.
std::vector<Finding> DetectFindings(const DecodedReplay& d, unsigned threads);

}  // namespace stewdesk::audit::detail
