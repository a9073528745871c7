/*
 * Turns command-line flags into a Scenario and writes the replay built from it. RunCommand starts
 * from either the demo preset or a default Scenario, lays the flags over it, checks the merged
 * result and then parses the event and pit stop lists. Nothing is created on disk until all of
 * that has passed. The two list parsers stop at the first bad item and return an error quoting the
 * text at fault.
 */
#include "tools/rpywriter/cli.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <string_view>

#include "internal/base/files.h"
#include "internal/base/flags.h"
#include "internal/base/quote.h"
#include "internal/base/split.h"

namespace stewdesk::rpywriter {
namespace {

// Whether all of s reads as a number (int or double) into v.
template <class T>
bool parseNumber(std::string_view s, T& v) {
  // from_chars skips no leading space and takes no plus sign. Requiring p to reach the end rejects
  // trailing text: "12x" stops at the x and fails.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

// The std::less<> comparator lets find take a string_view without building a string first.
const std::map<std::string, EventKind, std::less<>>& kinds() {
  static const std::map<std::string, EventKind, std::less<>> m = {
      {"spin", EventKind::kSpin},
      {"decel-brake", EventKind::kHardDecelBraking},
      {"decel-nobrake", EventKind::kHardDecelNoBrake},
      {"jump", EventKind::kOffTrackJump},
      {"rejoin", EventKind::kUnsafeRejoin},
      {"pack", EventKind::kAgainstPack},
      {"side", EventKind::kSideBySide},
      {"roll", EventKind::kRollImpulse},
      {"shock", EventKind::kSpeedShock},
      {"ebrake", EventKind::kPlayerEmergencyBrake},
      {"yaw", EventKind::kPlayerYawImpulse},
  };
  return m;
}

}  // namespace

base::Result<std::vector<Event>> ParseEvents(const std::string& list) {
  std::vector<Event> out;
  // An empty list is valid and gives no events, so an empty --events clears those of the demo
  // preset.
  if (list.empty()) return out;
  for (std::string_view item : base::Split(list, ',')) {
    auto parts = base::Split(item, ':');
    auto bad = [&] { return base::Fail("bad event " + base::Quote(item)); };
    // Kind, car and frame are required and three more fields may follow. "spin:5:1800" has three
    // parts and means a spin of car 5 at frame 1800.
    if (parts.size() < 3 || parts.size() > 6) return bad();
    auto k = kinds().find(parts[0]);
    if (k == kinds().end()) return base::Fail("unknown event kind " + base::Quote(parts[0]));
    Event e;
    e.Kind = k->second;
    if (!parseNumber(parts[1], e.CarIdx) || !parseNumber(parts[2], e.Frame)) return bad();
    // Fields left out keep the defaults of Event. They go by position, so giving the other car
    // means giving duration and magnitude as well.
    if (parts.size() > 3 && !parseNumber(parts[3], e.Duration)) return bad();
    if (parts.size() > 4 && !parseNumber(parts[4], e.Magnitude)) return bad();
    if (parts.size() > 5 && !parseNumber(parts[5], e.OtherCarIdx)) return bad();
    // Car index 0 is accepted here, unlike in pit stops; the demo preset uses it for its player
    // events.
    if (e.CarIdx < 0 || e.CarIdx > 62 || e.Frame < 0 || e.Duration < 0) return bad();
    out.push_back(std::move(e));
  }
  return out;
}

base::Result<std::vector<PitStop>> ParsePitStops(const std::string& list) {
  std::vector<PitStop> out;
  if (list.empty()) return out;
  for (std::string_view item : base::Split(list, ',')) {
    auto parts = base::Split(item, ':');
    PitStop p;
    // The range checks come last, after the numbers have been read. "12:3600:600" stops car 12 at
    // frame 3600 for 600; without the third field the default duration of PitStop is the one
    // checked.
    if (parts.size() < 2 || parts.size() > 3 || !parseNumber(parts[0], p.CarIdx) ||
        !parseNumber(parts[1], p.Frame) ||
        (parts.size() == 3 && !parseNumber(parts[2], p.Duration)) || p.CarIdx < 1 || p.Frame < 0 || p.Duration < 3) {
      return base::Fail("bad pit stop " + base::Quote(item));
    }
    out.push_back(p);
  }
  return out;
}

base::Status RunCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
  base::FlagSet fs("rpywriter", &err);
  auto* outPath = fs.String("out", "", "replay file to write (required)");
  auto* demo = fs.Bool("demo", false, "start from the demo preset (3 minutes, 20 cars, incidents)");
  auto* cars = fs.Int("cars", 8, "cars on track (1..62)");
  auto* seconds = fs.Float("seconds", 30, "length of the replay in seconds");
  auto* seed = fs.Int("seed", 1, "random seed");
  auto* lap = fs.Float("lap", 4000, "lap length in metres");
  auto* sessionID = fs.Int("session-id", 424242, "session id");
  auto* track = fs.String("track", "synthetic_ring\\full", "track layout");
  auto* player = fs.Int("player-car", 1, "car index of the recording player");
  auto* pad = fs.Int("stream-pad", 16, "frames start at PTPR + 12 or + 16");
  auto* noSchema = fs.Bool("no-schema", false, "write no sim-var schema for the local car");
  auto* spectator = fs.Bool("spectator", false, "add a spectator at car index 63");
  auto* events = fs.String("events", "", "events kind:car:frame[:duration[:magnitude[:other]]],...");
  auto* pits = fs.String("pits", "", "pit stops car:frame[:duration],...");
  if (auto st = fs.Parse(args); !st) return st;
  if (!fs.Args().empty()) return base::Fail("unexpected argument " + base::Quote(fs.Args()[0]));
  if (outPath->empty()) return base::Fail("--out is required");

  Scenario sc = *demo ? DemoScenario() : Scenario{};
  // Without --demo every flag handled here applies, default or not. With --demo only flags the
  // user gave do; otherwise the default of 8 cars would replace the preset's 20.
  auto set = [&](const char* name, auto apply) {
    if (!*demo || fs.IsSet(name)) apply();
  };
  set("cars", [&] { sc.Cars = static_cast<int>(*cars); });
  set("seconds", [&] { sc.Seconds = *seconds; });
  set("seed", [&] { sc.Seed = static_cast<uint64_t>(*seed); });
  set("lap", [&] { sc.LapMeters = *lap; });
  set("session-id", [&] { sc.SessionID = *sessionID; });
  set("track", [&] { sc.Track = *track; });
  set("player-car", [&] {
    // The customer id follows from the car index and has to change with it. With a first id of
    // 610001, car 7 gets 610001 + 7 - 1 = 610007.
    sc.PlayerCarIdx = static_cast<int>(*player);
    sc.PlayerCustID = sc.FirstCustID + sc.PlayerCarIdx - 1;
  });
  set("stream-pad", [&] { sc.StreamPad = static_cast<int>(*pad); });
  // These two are applied only when given, with or without --demo, so the Scenario's own values
  // stand otherwise.
  if (fs.IsSet("no-schema")) sc.Schema = !*noSchema;
  if (fs.IsSet("spectator")) sc.Spectator = *spectator;
  // The checks run on the merged scenario, so they also catch a flag that clashes with the preset:
  // --demo --cars 5 fails below because the preset's player is car 7.
  if (sc.Cars < 1 || sc.Cars > 62) return base::Fail("--cars must be 1..62");
  // Written as a negated comparison so that NaN, which compares false with everything, is
  // rejected; the lap check does the same.
  if (!(sc.Seconds > 0) || sc.Seconds > 86400) return base::Fail("--seconds must be in (0, 86400]");
  if (!(sc.LapMeters >= 100)) return base::Fail("--lap must be at least 100 metres");
  if (sc.StreamPad != 12 && sc.StreamPad != 16) return base::Fail("--stream-pad must be 12 or 16");
  if (sc.PlayerCarIdx < 1 || sc.PlayerCarIdx > sc.Cars) {
    return base::Fail("--player-car must name a car on track (1.." + std::to_string(sc.Cars) + ")");
  }
  // A given list replaces the preset's events as a whole; it does not add to them.
  if (fs.IsSet("events")) {
    auto ev = ParseEvents(*events);
    if (!ev) return std::unexpected(ev.error());
    sc.Events = std::move(*ev);
  }
  if (fs.IsSet("pits")) {
    auto p = ParsePitStops(*pits);
    if (!p) return std::unexpected(p.error());
    sc.PitStops = std::move(*p);
  }
  const std::string dir = std::filesystem::path(*outPath).parent_path().string();
  // A bare file name has no parent path, so there is no directory to make.
  if (!dir.empty()) {
    if (auto st = base::MakeDirs(dir, 0755); !st) return st;
  }
  if (auto st = WriteReplayFile(*outPath, sc); !st) return st;
  out << *outPath << "\n";
  return {};
}

}  // namespace stewdesk::rpywriter
