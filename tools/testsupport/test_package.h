// A small package folder as the Studio's render writes it, for the steward
// checks and the export: protest.json, manifest.json, dossier.md,
// telemetry.csv, mashup.mp4, one clip per shot and one still per clip. The
// default is complete for the "standard" evidence profile: 10 s of footage
// each side of the impact, the accused car #40 from its cockpit and a far
// chase, the protester car #682 from its cockpit, an overhead chopper, a
// narrative of facts and a replay recorded two hours before FakeClock's
// start. Tests change the options before writing it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "internal/base/json.h"
#include "internal/capture/manifest.h"
#include "internal/protest/layout.h"
#include "internal/protest/package.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::testsupport {

// The drivers' names the package record holds; no output may show them.
inline constexpr const char* kTestProtesterName = "Jane Racer";
inline constexpr const char* kTestAccusedName = "Max Speedman";

struct TestShot {
  std::string name;
  std::string label;
  std::string group;
  int car;  // car index: 16 is the accused (#40), 7 the protester (#682)
  bool slowMotion = false;
};

struct TestPackageOptions {
  int peak = 6000;
  int captureStart = 5400;  // 10 s before the peak
  double durationSec = 20;  // to 10 s after it
  std::vector<TestShot> shots = {
      {"focal_far_chase", "Accused Far Chase", "Far Chase", 16},
      {"focal_cockpit", "Accused Cockpit", "Cockpit", 16},
      {"protester_cockpit", "Protester Cockpit", "Cockpit", 7},
      {"overhead_chopper", "Overhead Chopper", "Chopper", 16},
  };
  // The dossier's narrative line, as the render writes it (already
  // anonymised); a name here shows that the export redacts what slips by.
  std::string narrative = "Car #40 rejoined across the racing line in turn 3 and max speedman hit my left rear";
  std::string replayTimestamp = "2025-12-31T22:00:00Z";  // FakeClock::kStart - 2 h
};

inline std::string TestClipName(int n, const TestShot& s) { return protest::ClipFileName(n, s.name); }
inline std::string TestStillName(int n, const TestShot& s) { return protest::ScreenshotFileName(n, s.name, 1); }

// Writes the package into dir (created) and returns dir.
inline std::filesystem::path WriteTestPackage(const std::filesystem::path& dir, const TestPackageOptions& opts = {}) {
  namespace fs = std::filesystem;
  fs::create_directories(dir / "clips");
  fs::create_directories(dir / "screenshots");
  protest::ProtestPackage p;
  p.ID = dir.filename().string();
  p.Status = "draft";
  p.CreatedAt = "2026-01-01T00:00:00Z";
  p.ReplayFile = "1000001_demo.rpy";
  p.TrackLayout = "Harbour Point\\full circuit";
  p.SessionID = 51234567;
  p.ReplayTimestamp = opts.replayTimestamp;
  p.ViolationType = "unsafe_rejoin";
  p.Description = std::string("Max Speedman rejoined into me, says ") + kTestProtesterName;
  p.ProtesterCarIdx = 7;
  p.ProtesterCarNum = "682";
  p.ProtesterName = kTestProtesterName;
  p.AccusedCarIdx = 16;
  p.AccusedCarNum = "40";
  p.AccusedName = kTestAccusedName;
  p.Window = protest::ShotWindow{opts.captureStart, opts.peak, opts.captureStart + static_cast<int>(opts.durationSec * 60),
                                 opts.captureStart, opts.durationSec, "test window"};
  p.ShotList.ReplayFile = p.ReplayFile;
  p.ShotList.TrackLayout = p.TrackLayout;
  p.ShotList.SessionID = p.SessionID;
  p.ShotList.Violation = p.ViolationType;
  p.ShotList.Window = p.Window;

  capture::Manifest m;
  m.CaptureBackend = "x11grab";
  m.Encoder = "libx264";
  m.MashupPath = (dir / "mashup.mp4").string();
  int n = 0;
  for (const auto& s : opts.shots) {
    ++n;
    protest::ShotSpec shot;
    shot.Name = s.name;
    shot.Label = s.label;
    shot.CameraGroup = s.group;
    shot.CarIdx = s.car;
    shot.CarNumber = s.car == 16 ? "40" : "682";
    shot.StartFrame = s.slowMotion ? opts.peak - 75 : opts.captureStart;
    shot.TargetFrame = opts.peak;
    shot.DurationSec = s.slowMotion ? 8 : opts.durationSec;
    shot.PlaySpeed = s.slowMotion ? 4 : 1;
    shot.SlowMotion = s.slowMotion;
    p.ShotList.Shots.push_back(shot);

    capture::ClipRecord c;
    c.Index = n;
    c.Reason = s.name;
    c.Label = s.label;
    c.TargetFrame = opts.peak;
    c.StartFrame = shot.StartFrame;
    c.CarIdx = s.car;
    c.CarNumber = shot.CarNumber;
    c.CameraGroupName = s.group;
    c.PlaySpeed = shot.PlaySpeed;
    c.SlowMotion = s.slowMotion;
    // Recorded into a capture folder first, as an imported bundle's are.
    c.ClipPath = "captures/1000001/clips/" + TestClipName(n, s);
    c.Screenshots = {"captures/1000001/screenshots/" + TestStillName(n, s)};
    c.DurationSec = shot.DurationSec;
    m.Clips.push_back(c);
    WriteTestFile(dir / "clips" / TestClipName(n, s), "video of " + s.name);
    WriteTestFile(dir / "screenshots" / TestStillName(n, s), "still of " + s.name);
  }
  m.ClipCount = n;
  WriteTestFile(dir / std::string(protest::kProtestFile), base::MarshalForFile(protest::PackageToJson(p)));
  WriteTestFile(dir / std::string(protest::kManifestFile), base::MarshalForFile(capture::ToJson(m)));
  WriteTestFile(dir / std::string(protest::kDossierFile),
                "# Anonymized Steward Telemetry Dossier — Ticket `1000001`\n\n## Protest Metadata\n"
                "- **Protester Narrative:** " + opts.narrative + "\n\n");
  WriteTestFile(dir / std::string(protest::kTelemetryFile), "frame,t_sec,entity\n6000,100.00,FOCAL\n");
  WriteTestFile(dir / std::string(protest::kMashupFile), "all clips joined");
  return dir;
}

}  // namespace stewdesk::testsupport
