/*
 * Builds the fixed scenario behind --demo: a three-minute race of 20 cars with two pit stops and
 * eight incidents. Frames are written as seconds times 60, so 30 * 60 is half a minute in.
 */
#include "tools/rpywriter/rpywriter.h"

namespace stewdesk::rpywriter {

Scenario DemoScenario() {
  Scenario sc;
  sc.Cars = 20;
  sc.Seconds = 180;
  sc.LapMeters = 3000;
  sc.Seed = 20261231;
  sc.SessionID = 51234567;
  sc.Track = "Harbour Point\\full circuit";
  sc.Server = "Stewards Demo League";
  sc.UserName = "Demo Driver";
  sc.FileName = "1000001_demo.rpy";
  sc.PlayerCarIdx = 7;
  sc.FirstCustID = 610001;
  sc.PlayerCustID = sc.FirstCustID + sc.PlayerCarIdx - 1;
  sc.Spectator = true;
  sc.PitStops = {{12, 60 * 60, 600}, {3, 120 * 60, 600}};
  sc.Events = {
      {EventKind::kSpin, 5, 30 * 60},
      {EventKind::kUnsafeRejoin, 9, 48 * 60, 0, 0, 10},
      {EventKind::kSideBySide, 14, 75 * 60, 120, 0, 15},
      {EventKind::kHardDecelNoBrake, 16, 95 * 60},
      {EventKind::kSpeedShock, 0, 95 * 60 + 20},
      {EventKind::kAgainstPack, 2, 140 * 60},
      {EventKind::kRollImpulse, 18, 160 * 60},
      {EventKind::kPlayerEmergencyBrake, 0, 165 * 60},
  };
  return sc;
}

}  // namespace stewdesk::rpywriter
