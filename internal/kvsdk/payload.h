// The live snapshot of the simulator that Inspect returns and sim-inspect
// prints, and the records it is made of.
#pragma once

#include <string>
#include <vector>

#include "internal/base/json.h"

namespace stewdesk::kvsdk {

struct CameraGroup {
  int GroupNum = 0;
  std::string GroupName;
};

struct DriverEntry {
  int CarIdx = 0;
  std::string CarNumber;  // as the simulator writes it, leading zeros kept
  std::string UserName;
  std::string CarScreenName;
  bool IsPaceCar = false;
};

struct InspectPayload {
  std::string TrackDisplayName;
  std::string TrackConfigName;
  int SessionID = 0;
  int SubSessionID = 0;
  int ReplayFrameNum = 0;
  int ReplayFrameEnd = 0;  // frames from the shown one to the end
  int ReplayPlaySpeed = 0;
  int CamCarIdx = 0;  // car the camera follows
  int CamGroupNumber = 0;
  int CamCameraState = 0;
  std::vector<CameraGroup> CameraGroups;  // JSON null when empty
  std::vector<DriverEntry> Drivers;       // no pace car, no blank numbers; null when empty
  std::string CarSetupYAML;               // omitted from JSON when empty
};

base::Json ToJson(const CameraGroup& g);
base::Json ToJson(const DriverEntry& d);
// Keys "track_display_name" ... "car_setup_yaml" in declaration order.
base::Json ToJson(const InspectPayload& p);

}  // namespace stewdesk::kvsdk
