// A down-sampled series of one replay for the Studio's charts: protester
// speed and inputs, and optionally one focal car's speed, line and brakes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "internal/audit/decoded_replay.h"
#include "internal/base/json.h"

namespace stewdesk::audit {

// The timeline aims at about this many points.
inline constexpr int kTimelineTargetPoints = 260;

struct TimelinePoint {
  int Frame = 0;
  double TimeSec = 0;
  std::optional<double> ProtesterKPH;  // each optional key omitted when absent
  std::optional<double> Throttle;
  std::optional<double> Brake;
  std::optional<double> SteerRad;
  std::optional<double> FocalKPH;
  std::optional<double> FocalDLatRel;
  bool FocalBrakelight = false;  // omitted when false
};

base::Json TimelinePointJson(const TimelinePoint& p);
base::Json TimelineJson(const std::vector<TimelinePoint>& points);

// Every s-th frame (s = frames / 260, at least 1) and always the last one.
// No replay or no frames: an empty list.
std::vector<TimelinePoint> TimelineSeries(const DecodedReplay* d,
                                          std::optional<int64_t> focalCarIdx);

}  // namespace stewdesk::audit
