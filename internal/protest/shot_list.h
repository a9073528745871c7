// The plan handed to capture: the incident window and the camera shots in
// recording order (shot_list.json).
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/json.h"

namespace stewdesk::protest {

struct ShotWindow {
  int StartFrame = 0;
  int PeakFrame = 0;  // every shot targets it
  int EndFrame = 0;
  int CaptureStartFrame = 0;  // where each normal clip starts recording
  double DurationSec = 0;     // length of each normal clip, 0.1 s steps
  std::string Rationale;      // why this window was chosen
};

struct ShotSpec {
  std::string Name;   // e.g. "focal_chase"; what EnabledAngles matches
  std::string Label;  // e.g. "Accused Chase"
  int StartFrame = 0;
  int TargetFrame = 0;
  double DurationSec = 0;
  std::string CameraGroup;        // simulator camera group, e.g. "Chase"
  std::optional<int64_t> CarIdx;  // absent: the camera follows no car
  std::string CarNumber;          // race number text, empty when unknown
  int PlaySpeed = 0;              // 1 normal; with SlowMotion the divisor
  bool SlowMotion = false;
  std::vector<double> ExtractFramesFrac;  // still positions, 0.05..0.95
  bool SkipSnapshots = false;
  std::vector<std::string> CaptionLines;  // one or two lines
};

struct ShotList {
  std::string ReplayFile;
  std::string TrackLayout;
  int64_t SessionID = 0;
  std::string Violation;
  ShotWindow Window;
  std::vector<ShotSpec> Shots;  // recording order; written as null when empty
};

base::Json ShotWindowToJson(const ShotWindow& w);
base::Json ShotSpecToJson(const ShotSpec& s);
base::Json ShotListToJson(const ShotList& l);

// Decoders: unknown members ignored, missing or null ones left empty, a
// member of the wrong type an error.
base::Result<ShotWindow> ShotWindowFromJson(const nlohmann::json& j);
base::Result<ShotList> ShotListFromJson(const nlohmann::json& j);
base::Result<ShotList> ParseShotList(std::string_view json);

}  // namespace stewdesk::protest
