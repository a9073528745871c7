// What a protest offers the stewards, whatever it was read from (a plan's
// shot list before anything is recorded, or a package folder): the footage
// around the impact, the views of each car and, for a package, the
// narrative, the replay's time and the state of its files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stewdesk::steward {

// A car of the protest: its index and race number (either may be unknown).
struct CarRef {
  std::optional<int64_t> Idx;
  std::string Number;  // decimal text; empty when unknown

  bool Known() const { return Idx.has_value() || !Number.empty(); }
};

// One recorded (or planned) view.
struct View {
  std::string Name;         // the shot's name, e.g. "focal_cockpit"
  std::string Label;        // e.g. "Accused Cockpit"
  std::string CameraGroup;  // as recorded (package) or planned (plan)
  std::optional<int64_t> CarIdx;
  std::string CarNumber;
  bool SlowMotion = false;
  double DurationSec = 0;
};

// The footage of the normal (real-speed) clips around the impact, in
// replay frames (60 per second).
struct Footage {
  int WindowStartFrame = 0;  // the window as planned
  int PeakFrame = 0;
  int WindowEndFrame = 0;
  int StartFrame = 0;  // where the clips start recording
  int EndFrame = 0;    // where they stop
  std::optional<int> LastReplayFrame;  // when known: the replay's last frame
};

struct Evidence {
  bool IsPackage = false;  // a package gets the narrative, deadline and integrity checks
  std::string Violation;
  Footage Clip;
  CarRef Accused;
  CarRef Protester;
  std::vector<View> Views;
  std::vector<std::string> EnabledShots;  // names of the shots in the list (recorded or planned)

  // Package only.
  std::optional<std::string> Narrative;  // as written into dossier.md; absent without a dossier
  std::string ReplayTimestamp;           // as stored in protest.json
  int ClipCount = 0;
  int StillCount = 0;
  std::vector<std::string> FileProblems;  // "clips/x.mp4 is missing", ... (integrity)
};

}  // namespace stewdesk::steward
