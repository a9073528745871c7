// Helpers for tests that build decoded replays in code, frame by frame
// (header only; included by tests, never by the program).
#pragma once

#include <vector>

#include "internal/audit/decoded_replay.h"

namespace stewdesk::audit::testing {

// A valid car on track at the given place, moving at raw speed vx.
inline replay::CarState Car(int idx, int64_t dlong, double dlat, int64_t vx = 600000) {
  replay::CarState c;
  c.CarIdx = idx;
  c.DLong = dlong;
  c.DLat = dlat;
  c.VxRaw = vx;
  c.IsValid = true;
  return c;
}

inline replay::FrameData Frame(int64_t index, const std::vector<replay::CarState>& cars = {}) {
  replay::FrameData f;
  f.FrameIndex = index;
  for (const auto& c : cars) f.RemoteCars.push_back(c);
  return f;
}

// n frames without cars or clock.
inline DecodedReplay EmptyReplay(int n) {
  DecodedReplay d;
  for (int i = 0; i < n; ++i) d.Frames.push_back(Frame(i));
  return d;
}

}  // namespace stewdesk::audit::testing
