/*
 * Builds two pieces of plain text from a protest package: the form that describes it, and a list
 * of file digests. FormText appends to one string from top to bottom: session facts, incident time
 * and cars, narrative, angles, then the check report. Only at the end does redactNames swap the
 * drivers' names for car numbers, so text added to the form has to go in before that call.
 * DigestLines stands apart and shares no state with the form.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/protest/sanitize.h"
#include "internal/protest/violation.h"
#include "internal/steward/export.h"

namespace stewdesk::steward {
namespace {

std::string carText(const CarRef& c) {
  if (!c.Number.empty()) return "#" + c.Number;
  // An index of 0 still prints, because the test asks whether an index is set and not what its
  // value is.
  if (c.Idx) return fmt::format("car_idx {}", *c.Idx);
  return "unknown";
}

// Frames count at 60 a second, so frame / 0.6 gives hundredths: frame 5720 becomes 9533 and prints
// as 1:35.33. Rounding comes before the split into minutes and seconds, which keeps the seconds
// from ever showing as 60.00. A negative frame prints as 0:00.00.
std::string replayTime(int frame) {
  const int hundredths = static_cast<int>(std::lround(std::max(frame, 0) / 0.6));
  return fmt::format("{}:{:05.2f}", hundredths / 6000, (hundredths % 6000) / 100.0);
}

// Every name of the package's drivers, as typed and as the dossier's
// neutralising writes it, replaced by the car's number; longer names
// first so that "Test Driver" goes before "Test".
std::string redactNames(std::string text, const protest::ProtestPackage& p) {
  std::vector<std::pair<std::string, std::string>> pairs;
  auto add = [&](const std::string& name, const std::string& number) {
    const std::string replacement = number.empty() ? "a driver" : "Car #" + number;
    for (std::string candidate : {std::string(protest::trimSpace(name)),
                                  protest::transformUntrustedDossierText(protest::trimSpace(name))}) {
      // An empty name has nothing to search for and gives no pair.
      if (protest::runeCount(candidate) > 2) pairs.emplace_back(std::move(candidate), replacement);
    }
  };
  add(p.ProtesterName, p.ProtesterCarNum);
  add(p.AccusedName, p.AccusedCarNum);
  // Names of equal length fall back to alphabetical order, so the result doesn't depend on the
  // order they were added.
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return a.first.size() != b.first.size() ? a.first.size() > b.first.size() : a.first < b.first;
  });
  for (const auto& [name, replacement] : pairs) text = protest::replaceCaseInsensitive(text, name, replacement);
  return text;
}

}  // namespace

std::string FormText(const PackageContents& pc, const CheckReport& report) {
  const auto& p = pc.Package;
  const Evidence& ev = pc.Facts;
  std::string out;
  out += fmt::format("Protest: {}\n", protest::ViolationCaptionTitle(p.ViolationType));
  out += fmt::format("Track: {}\n", protest::transformUntrustedDossierText(p.TrackLayout));
  out += fmt::format("Session id: {}", p.SessionID);
  if (p.SubSessionID != 0) out += fmt::format(" (subsession {})", p.SubSessionID);
  out += "\n";
  if (!p.ReplayTimestamp.empty()) out += fmt::format("Replay recorded: {}\n", protest::transformUntrustedDossierText(p.ReplayTimestamp));
  out += fmt::format("Incident time: {} into the replay (frame {}); the replay holds no lap numbers\n",
                     replayTime(ev.Clip.PeakFrame), ev.Clip.PeakFrame);
  out += fmt::format("Cars involved: {} (accused), {} (protester)\n", carText(ev.Accused), carText(ev.Protester));
  out += fmt::format("Violation: {}\n", protest::ViolationCaptionTitle(p.ViolationType));
  // A missing narrative and an empty one print the same placeholder.
  const std::string narrative = ev.Narrative.value_or("");
  out += fmt::format("Narrative: {}\n", narrative.empty() ? "(No narrative provided)" : narrative);
  out += "\nAngles:\n";
  for (const auto& v : ev.Views) {
    std::string car = v.CarNumber.empty() ? (v.CarIdx ? fmt::format("car_idx {}", *v.CarIdx) : "no car") : "car #" + v.CarNumber;
    out += fmt::format("- {} ({}, {}{}): {:.1f} s\n", v.Label.empty() ? v.Name : v.Label, car, v.CameraGroup,
                       v.SlowMotion ? ", slow motion" : "", v.DurationSec);
  }
  out += "- All angles joined: mashup.mp4\n";
  const size_t failed = FailedChecks(report);
  out += fmt::format("\nSteward check (profile {}): {}\n", report.Profile,
                     report.Ok ? "all checks passed" : fmt::format("{} check{} failed", failed, failed == 1 ? "" : "s"));
  out += ReportText(report);
  // Works on the finished text, so names typed into the narrative or carried by the angle labels
  // are covered too.
  return redactNames(std::move(out), p);
}

std::string DigestLines(const std::vector<ExportEntry>& entries) {
  std::string out;
  for (const auto& e : entries) out += e.Sha256 + "  " + e.Name + "\n";
  return out;
}

}  // namespace stewdesk::steward
