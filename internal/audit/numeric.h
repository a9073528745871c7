// Small numeric helpers shared by the whole audit and by the protest
// planner: session time of a frame, rounding and the median.
#pragma once

#include <map>
#include <vector>

namespace stewdesk::audit {

// Frames per second of a replay; used when a replay carries no clock.
inline constexpr double kFramesPerSecond = 60.0;

// Session time in seconds of a frame index. keys are the frame indices
// that carry a session time, ascending; stMap maps each of them to its time.
// Between two keys the time is interpolated linearly; before the first and
// after the last key it is clamped to that key's time (never extrapolated).
// Without keys the time is frame / 60, rounded to 2 decimals.
double InterpTime(int frame, const std::vector<int>& keys, const std::map<int, double>& stMap);

// x rounded to n decimals, halves away from zero (roundTo(1, -2.25) = -2.3).
double roundTo(int n, double x);

// Median of the values: 0 for an empty list, the middle element for an odd
// count, the mean of the two middle elements for an even count.
double median(std::vector<double> values);

}  // namespace stewdesk::audit
