// Small decoded replays built in code for the planner's tests: frames
// numbered densely from 0, remote cars given per frame, a roster, and an
// audit report that holds only what the planner reads.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "internal/audit/decoded_replay.h"
#include "internal/audit/report.h"

namespace stewdesk::testsupport {

// Validity, raw speed and gear are fixed, so two cars built here differ only in index and the two
// position values. A test that needs another state changes the returned copy.
inline replay::CarState Car(int idx, double dlat = 0, int64_t dlong = 1'000'000) {
  replay::CarState c;
  c.CarIdx = idx;
  c.DLat = dlat;
  c.DLong = dlong;
  c.IsValid = true;
  c.VxRaw = 2'000'000;
  c.Gear = 5;
  return c;
}

inline replay::Driver Driver(int idx, int64_t number, std::string name = "", std::string carPath = "",
                             int64_t custID = 0) {
  replay::Driver d;
  d.CarIdx = idx;
  d.CarNumber = number;
  d.Name = std::move(name);
  d.CarPath = std::move(carPath);
  // A custID of 0 means "not given" and is replaced by one derived from the index: car 7 gets
  // 1007.
  d.CustID = custID != 0 ? custID : 1000 + idx;
  return d;
}

// A replay of n frames; carsAt(i) gives the remote cars of frame i.
inline audit::DecodedReplay Replay(int n, const std::function<std::vector<replay::CarState>(int)>& carsAt,
                                   std::vector<replay::Driver> roster = {},
                                   std::optional<int64_t> protester = std::nullopt) {
  audit::DecodedReplay d;
  d.Info.FileName = "123_test.rpy";
  d.Info.TrackLayout = "Test Ring";
  d.Info.SessionID = 42;
  for (int i = 0; i < n; ++i) {
    replay::FrameData f;
    // The index equals the frame's position in Frames, so frame 5 is Frames[5].
    f.FrameIndex = i;
    for (const auto& c : carsAt(i)) f.RemoteCars.push_back(c);
    d.Frames.push_back(std::move(f));
  }
  // Copied, not moved, because the loop below still reads roster.
  d.Info.Drivers = roster;
  for (const auto& drv : roster) {
    // Spectators stay in Info.Drivers but get no entry here; if two drivers share a CarIdx, the
    // later one wins.
    if (!drv.IsSpectator()) d.DriverByIdx[static_cast<int>(drv.CarIdx)] = drv;
  }
  d.ProtesterCarIdx = protester;
  return d;
}

// The n frames still exist and are numbered; they just hold no remote cars, and the roster and
// protester are empty.
inline audit::DecodedReplay Replay(int n) {
  return Replay(n, [](int) { return std::vector<replay::CarState>{}; });
}

// Frame numbers are stored as given, without a check of their order. Cluster(100, 150, 200, 3)
// gets the summary "frames 100-200 (spin_v2): spin"; the peak does not appear in it.
inline audit::IncidentCluster Cluster(int start, int peak, int end, std::optional<int64_t> primary,
                                      std::optional<int64_t> secondary = std::nullopt,
                                      bool involvesProtester = false) {
  audit::IncidentCluster c;
  c.StartFrame = start;
  c.PeakFrame = peak;
  c.EndFrame = end;
  c.PrimaryCarIdx = primary;
  c.SecondaryCarIdx = secondary;
  c.InvolvesProtester = involvesProtester;
  c.Summary = "frames " + std::to_string(start) + "-" + std::to_string(end) + " (spin_v2): spin";
  return c;
}

// File name, track and session match those Replay sets, so the two describe the same recording.
// The duration is not derived from a frame count, and the clusters keep the caller's order.
inline audit::ReplayAudit Audit(double durationSec, std::vector<audit::IncidentCluster> clusters = {}) {
  audit::ReplayAudit a;
  a.FileName = "123_test.rpy";
  a.TrackLayout = "Test Ring";
  a.SessionID = 42;
  a.DurationSec = durationSec;
  a.TopClusters = std::move(clusters);
  return a;
}

}  // namespace stewdesk::testsupport
