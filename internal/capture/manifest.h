// What a capture run recorded (manifest.json) and the progress records it
// reports while it runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/base/error.h"
#include "internal/base/json.h"

namespace stewdesk::capture {

struct ClipRecord {
  int Index = 0;           // shot number, from 1
  std::string Reason;      // the shot's name, or "shot_%02d"
  std::string Label;       // omitted from JSON when empty
  int TargetFrame = 0;
  int StartFrame = 0;      // never negative
  std::optional<int> CarIdx;  // JSON null when absent
  std::string CarNumber;      // omitted when empty
  int CameraGroupNum = 0;
  std::string CameraGroupName;
  int PlaySpeed = 1;  // at least 1
  bool SlowMotion = false;
  std::string ClipPath;
  std::vector<std::string> Screenshots;  // JSON null when none were taken
  double DurationSec = 0;                // recorded length
};

struct Manifest {
  std::string TrackDisplayName;  // from the live simulator
  std::string TrackConfigName;
  int64_t SubSessionID = 0;
  std::string CaptureBackend;  // as asked for ("ddagrab" when empty)
  std::string Encoder;         // after automatic choice
  std::string MashupPath;
  int ClipCount = 0;
  std::vector<ClipRecord> Clips;
};

base::Json ToJson(const ClipRecord& c);
base::Json ToJson(const Manifest& m);

// Reads a manifest back (unknown keys ignored, missing ones zero).
base::Result<Manifest> ParseManifest(std::string_view json);

// One progress report. Phases: "preflight", "recording", "snapshots",
// "mashup", "done", "aborted".
struct Progress {
  bool Active = false;
  std::string Phase;
  int CurrentShot = 0;  // from 1
  int TotalShots = 0;
  std::string ShotLabel;    // omitted from JSON when empty
  std::string CameraGroup;  // omitted when empty
  int Percent = 0;          // 0..100
  std::string Message;      // omitted when empty
  bool Cancelled = false;   // omitted when false

  bool operator==(const Progress&) const = default;
};

base::Json ToJson(const Progress& p);

}  // namespace stewdesk::capture
