// What the stand-in simulator has loaded: a session (from a replay's header
// and roster, or a built-in demo) and the session text it publishes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/kvsdk/payload.h"

namespace stewdesk::kvsim {

struct SimDriver {
  int carIdx = 0;
  std::string carNumber;  // as published, e.g. "07"
  std::string userName;
  std::string carScreenName;
  bool isPaceCar = false;
};

struct SimSession {
  int sessionID = 0;
  int subSessionID = 0;
  std::string trackDisplayName;
  std::string trackConfigName;
  std::vector<SimDriver> drivers;  // pace car included
  int64_t frameCount = 0;          // replay length in frames
};

// A pace car and three cars ("07", "7", "12") on a made-up track, ten
// minutes long.
SimSession DemoSession();

// Session id, track and drivers from the replay's header and roster; the
// length is the number of frames in its frame stream. The spectators' slot
// is left out.
base::Result<SimSession> SessionFromReplay(const std::string& path);

// The camera groups the stand-in offers: 1 "Nose" .. 8 "TV1".
const std::vector<kvsdk::CameraGroup>& StandInCameraGroups();

// The session text: "WeekendInfo", "CameraInfo" (each group with a nested
// camera list), "DriverInfo" and "CarSetup", ended by "...".
std::string SessionText(const SimSession& s);

}  // namespace stewdesk::kvsim
