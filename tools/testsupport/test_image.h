// What the telemetry tests build their memory images from: a session text
// with a pace car, a blank car number and a named driver, and the values of
// a replay at a given frame. Included by tests only.
#pragma once

#include <string>

#include "tools/kvsim/telemetry_writer.h"

namespace stewdesk::kvsdk::testimage {

inline constexpr char kSession[] =
    "WeekendInfo:\n TrackDisplayName: Ring\n SessionID: 5\nDriverInfo:\n Drivers:\n"
    " - CarIdx: 0\n   CarNumber: \"0\"\n   CarIsPaceCar: 1\n"
    " - CarIdx: 1\n   CarNumber: \"  \"\n"
    " - CarIdx: 2\n   CarNumber: \"07\"\n   UserName: A\n";

inline kvsim::TelemetryValues values(int frame) {
  kvsim::TelemetryValues v;
  v.ReplayFrameNum = frame;
  v.ReplayFrameNumEnd = 1000 - frame;
  v.CamCarIdx = 2;
  return v;
}

// The image's bytes, to damage a header field in place.
inline unsigned char* bytes(std::string& image) { return reinterpret_cast<unsigned char*>(image.data()); }

}  // namespace stewdesk::kvsdk::testimage
