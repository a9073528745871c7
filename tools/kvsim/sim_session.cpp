/*
 * Builds a session from fixed demo data or from a replay, and writes it out as the indented text
 * that clients read. SessionText puts the lines together by hand, so the indentation and line
 * breaks in its literals are part of the format. Free text from a session passes through oneLine
 * first, which keeps a name from starting a new line.
 */
#include "tools/kvsim/sim_session.h"

#include "internal/replay/frame_decoder.h"
#include "internal/replay/replay_info.h"
#include "internal/replay/sim_var.h"

namespace stewdesk::kvsim {
namespace {

// Values go on one line each; line breaks and other control characters in
// names from a replay would break the line format.
std::string oneLine(std::string s) {
  // The cast matters where char is signed: bytes of UTF-8 letters from 0x80 up would be negative
  // and be replaced as control characters.
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return s;
}

// Accepts both separators: "cars\gt3" gives "gt3". A path that ends in a separator gives an empty
// string.
std::string lastPathElement(const std::string& p) {
  size_t cut = p.find_last_of("\\/");
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

}  // namespace

SimSession DemoSession() {
  SimSession s;
  s.sessionID = 41200;
  s.subSessionID = 77123;
  s.trackDisplayName = "Lakeside Motor Park";
  s.trackConfigName = "Grand Prix";
  // "07" and "7" are different cars here, so car numbers have to be compared as text, not as
  // integers.
  s.drivers = {
      {0, "0", "Pace Car", "Safety Car", true},
      {1, "07", "Alex Driver", "GT3 Coupe", false},
      {2, "7", "Sam Racer", "GT3 Coupe", false},
      {3, "12", "Kim Pilot", "GT3 Coupe", false},
  };
  // Ten minutes at 60 frames a second: 600 * 60 = 36000.
  s.frameCount = 36000;
  return s;
}

// Fails only when the replay cannot be parsed. The track configuration name is left empty.
base::Result<SimSession> SessionFromReplay(const std::string& path) {
  auto parsed = replay::ParseReplay(path);
  if (!parsed) return std::unexpected(parsed.error());
  const replay::ReplayInfo& info = parsed->Info;
  SimSession s;
  s.sessionID = static_cast<int>(info.SessionID);
  // The sub-session gets the same number as the session.
  s.subSessionID = static_cast<int>(info.SessionID);
  s.trackDisplayName = info.TrackLayout;
  for (const replay::Driver& d : info.Drivers) {
    // Skipped entries mean that a position in drivers need not equal the carIdx; look cars up by
    // carIdx.
    if (d.IsSpectator()) continue;
    s.drivers.push_back(SimDriver{static_cast<int>(d.CarIdx), d.CarNumberStr(), d.Name,
                                  lastPathElement(d.CarPath), d.IsPaceCar()});
  }
  // The frames are decoded only to be counted.
  auto frames = replay::DecodeFrames(parsed->Image, info.PTPROffset, info.SRPROffset,
                                     replay::FindLocalSchema(parsed->Image));
  s.frameCount = static_cast<int64_t>(frames.size());
  return s;
}

const std::vector<kvsdk::CameraGroup>& StandInCameraGroups() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<kvsdk::CameraGroup> groups = {
      {1, "Nose"}, {2, "Chase"}, {3, "Far Chase"}, {4, "Rear Chase"},
      {5, "Cockpit"}, {6, "Chopper"}, {7, "Blimp"}, {8, "TV1"},
  };
  return groups;
}

std::string SessionText(const SimSession& s) {
  std::string t = "---\nWeekendInfo:\n";
  t += " TrackName: " + oneLine(s.trackDisplayName) + "\n";
  t += " TrackDisplayName: " + oneLine(s.trackDisplayName) + "\n";
  t += " TrackConfigName: " + oneLine(s.trackConfigName) + "\n";
  t += " SessionID: " + std::to_string(s.sessionID) + "\n";
  t += " SubSessionID: " + std::to_string(s.subSessionID) + "\n";
  // The pace car is counted too, so the demo session gives 4.
  t += " WeekendOptions:\n  NumStarters: " + std::to_string(s.drivers.size()) + "\n";
  t += "\nCameraInfo:\n Groups:\n";
  for (const kvsdk::CameraGroup& g : StandInCameraGroups()) {
    t += " - GroupNum: " + std::to_string(g.GroupNum) + "\n";
    t += "   GroupName: " + g.GroupName + "\n";
    t += "   Cameras:\n";
    // Each group gets a single camera, such as "CamNose", nested deeper than the group's own keys.
    t += "   - CameraNum: 1\n     CameraName: Cam" + g.GroupName + "\n";
  }
  // DriverCarIdx is fixed at 1, whichever drivers the session holds.
  t += "\nDriverInfo:\n DriverCarIdx: 1\n Drivers:\n";
  for (const SimDriver& d : s.drivers) {
    t += " - CarIdx: " + std::to_string(d.carIdx) + "\n";
    t += "   UserName: " + oneLine(d.userName) + "\n";
    // The quotes keep the number a string; read as an integer, "07" would lose its zero.
    t += "   CarNumber: \"" + oneLine(d.carNumber) + "\"\n";
    t += "   CarIsPaceCar: " + std::string(d.isPaceCar ? "1" : "0") + "\n";
    t += "   CarScreenName: " + oneLine(d.carScreenName) + "\n";
  }
  // The setup is the same for every session. It comes last, and "..." closes the document.
  t += "\nCarSetup:\n UpdateCount: 1\n Tires:\n  LeftFront:\n   ColdPressure: 152 kPa\n"
       "  RightFront:\n   ColdPressure: 152 kPa\n Chassis:\n  Front:\n   BrakeBias: 54.0%\n...\n";
  return t;
}

}  // namespace stewdesk::kvsim
