/*
 * Assembles the dossier for one window of a replay. nearbyRemoteCars chooses the cars,
 * SampleTelemetry samples them once, and its result supplies both the Markdown tables and the CSV,
 * so the two agree. The Markdown is appended section by section in a fixed order, with its tables
 * cut to a row limit while the CSV is passed on whole. The narrative, rationale, track layout and
 * car model go through sanitizeText with the roster before they are formatted in.
 */
#include "internal/protest/dossier.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "internal/audit/text_format.h"
#include "internal/protest/redact.h"
#include "internal/protest/sanitize.h"
#include "internal/protest/telemetry.h"
#include "internal/protest/violation.h"

namespace stewdesk::protest {
namespace {

using audit::Sprintf;

// Includes the focal car, so with one known at most four others are chosen.
constexpr size_t kSelectedCars = 5;
constexpr size_t kClusterLines = 4;
constexpr size_t kProtesterTableRows = 45;
constexpr size_t kNearbyTableRows = 65;
constexpr size_t kMaxTicketLen = 64;

bool isTicketChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::string optIntText(const std::optional<int64_t>& v) { return v ? std::to_string(*v) : "none"; }

// Keeps the first limit rows and drops the rest without a note in the text.
void appendRows(std::string& md, const std::vector<std::string>& rows, size_t limit) {
  for (size_t i = 0; i < rows.size() && i < limit; ++i) md += rows[i] + "\n";
}

}  // namespace

std::string dossierTicket(std::string_view fileName) {
  // Without a "_", find returns npos and substr yields the whole name, which must then pass the
  // same checks. "31415926_golden_one.rpy" gives "31415926". The narrow character set also keeps
  // out backticks, which would end the code span around the ticket in the title.
  std::string_view ticket = fileName.substr(0, fileName.find('_'));
  bool ok = !ticket.empty() && ticket.size() <= kMaxTicketLen &&
            std::all_of(ticket.begin(), ticket.end(), isTicketChar);
  return ok ? std::string(ticket) : "unknown";
}

std::vector<int64_t> nearbyRemoteCars(const audit::DecodedReplay& replay, int first, int last,
                                      std::optional<int64_t> focalCarIdx, size_t limit) {
  // Both branches below fill this with keys where smaller is better. Pairs compare by key and then
  // by car, so the one sort also settles ties by car index.
  std::vector<std::pair<int64_t, int64_t>> ranked;  // (sort key, car)
  if (focalCarIdx) {
    std::map<int64_t, int64_t> bestGap;
    for (const auto& frame : replay.Frames) {
      if (frame.FrameIndex < first || frame.FrameIndex > last) continue;
      // The focal car may stand anywhere in the frame's list, so its position is found in a first
      // pass. A frame without it offers no distance to measure and is skipped.
      std::optional<int64_t> focalDLong;
      for (const auto& car : frame.RemoteCars) {
        if (car.CarIdx == *focalCarIdx) {
          focalDLong = car.DLong;
          break;
        }
      }
      if (!focalDLong) continue;
      for (const auto& car : frame.RemoteCars) {
        // The protester is not filtered out here, unlike in the branch without a focal car: it can
        // rank as a nearby car.
        if (car.CarIdx == *focalCarIdx || car.CarIdx == 0 || car.PitLimiter) continue;
        int64_t gap = std::llabs(car.DLong - *focalDLong);
        // emplace leaves an existing entry alone and reports inserted = false; then the smaller
        // gap is kept. Gaps of 10,000 and later 100 end as 100.
        auto [it, inserted] = bestGap.emplace(car.CarIdx, gap);
        if (!inserted) it->second = std::min(it->second, gap);
      }
    }
    for (const auto& [car, gap] : bestGap) ranked.emplace_back(gap, car);
  } else {
    std::map<int64_t, int64_t> frameCount;
    for (const auto& frame : replay.Frames) {
      if (frame.FrameIndex < first || frame.FrameIndex > last) continue;
      // Counts a car once per frame even if the frame lists it twice.
      std::set<int64_t> seen;
      for (const auto& car : frame.RemoteCars) {
        if (car.CarIdx == 0 || car.PitLimiter || car.CarIdx == replay.ProtesterCarIdx) continue;
        if (seen.insert(car.CarIdx).second) ++frameCount[car.CarIdx];
      }
    }
    // Negated so that the ascending sort puts the largest count first: 20 frames become -20, ahead
    // of 5 frames at -5.
    for (const auto& [car, count] : frameCount) ranked.emplace_back(-count, car);
  }
  std::sort(ranked.begin(), ranked.end());

  std::vector<int64_t> cars;
  // Added before the limit is checked and even when no frame in the window shows the car, so the
  // dossier keeps its subject. With a limit of 5 it leaves four places.
  if (focalCarIdx) cars.push_back(*focalCarIdx);
  for (const auto& [key, car] : ranked) {
    if (cars.size() >= limit) break;
    cars.push_back(car);
  }
  return cars;
}

std::string carLabel(const audit::DecodedReplay& replay, std::optional<int64_t> carIdx,
                     std::string_view role) {
  if (!carIdx) return "unknown";
  std::string number = "idx=" + std::to_string(*carIdx);
  std::string model;
  if (auto it = replay.DriverByIdx.find(*carIdx); it != replay.DriverByIdx.end()) {
    number = "#" + it->second.CarNumberStr();
    const std::string& path = it->second.CarPath;
    if (!path.empty()) {
      // Without a backslash, rfind returns npos, and npos + 1 wraps to 0, so the whole path is
      // used. "cars\tc_r" gives "tc_r"; a path ending in a backslash gives an empty model,
      // replaced below.
      model = sanitizeText(std::string_view(path).substr(path.rfind('\\') + 1), replay.Info.Drivers);
    }
  }
  if (model.empty()) model = "unknown_car";
  // The role is a string_view and need not end in a null character, so its length is passed as the
  // precision, which printf requires to be an int.
  return Sprintf("[%.*s] Car %s (car_idx=%lld, %s)", static_cast<int>(role.size()), role.data(),
                 number.c_str(), static_cast<long long>(*carIdx), model.c_str());
}

Dossier BuildAnonymizedDossier(const audit::ReplayAudit& audit, const audit::DecodedReplay& replay,
                               int startFrame, int peakFrame, int endFrame, std::string_view rationale,
                               std::optional<int64_t> accusedCarIdx, const ProtestDraft& draft) {
  const auto& roster = replay.Info.Drivers;
  // The choice must precede the sampling, which takes this list as input.
  const std::vector<int64_t> selected =
      nearbyRemoteCars(replay, startFrame, endFrame, accusedCarIdx, kSelectedCars);
  TelemetrySamples samples =
      SampleTelemetry(audit, replay, startFrame, peakFrame, endFrame, accusedCarIdx, selected);

  // Only the listed violation values are trusted as they are; any other
  // text the user typed is neutralised like the narrative.
  const std::string violation =
      IsKnownViolation(draft.ViolationType) ? draft.ViolationType : sanitizeText(draft.ViolationType, roster);
  std::string narrative = sanitizeText(trimSpace(draft.Description), roster);
  // Tested after sanitising, because a text of invisible characters can survive the trim and only
  // then become empty.
  if (narrative.empty()) narrative = "(No narrative provided)";

  std::string md;
  md += Sprintf("# Anonymized Steward Telemetry Dossier — Ticket `%s`\n\n",
                dossierTicket(audit.FileName).c_str());
  md += "## Protest Metadata\n";
  md += Sprintf("- **Violation Category:** `%s`\n", violation.c_str());
  md += Sprintf("- **Track:** `%s` (Session `%lld`)\n", sanitizeText(audit.TrackLayout, roster).c_str(),
                static_cast<long long>(audit.SessionID));
  md += Sprintf("- **Decoded Frames:** `%d` (`%.2fs` @ 60 Hz)\n", audit.FrameCount, audit.DurationSec);
  md += Sprintf("- **Protester:** %s\n", carLabel(replay, replay.ProtesterCarIdx, "PROTESTER").c_str());
  md += Sprintf("- **Accused / Focal Car:** %s\n", carLabel(replay, accusedCarIdx, "FOCAL").c_str());
  md += Sprintf("- **Focus Window:** frames `%d-%d` (peak `%d`, reason: %s)\n", startFrame, endFrame,
                peakFrame, sanitizeText(rationale, roster).c_str());
  md += Sprintf("- **Protester Narrative:** %s\n\n", narrative.c_str());

  md += "## Top Clustered Telemetry Events\n";
  if (audit.TopClusters.empty()) {
    md +=
        "- None (no v2 off-track, spin, sudden-decel, proximity, or wrong-way anomalies crossed "
        "thresholds).\n";
  }
  // Clusters are shown in the order the audit holds them; nothing is sorted here, so the first
  // four are taken as the top ones.
  for (size_t i = 0; i < audit.TopClusters.size() && i < kClusterLines; ++i) {
    const auto& c = audit.TopClusters[i];
    md += Sprintf(
        "- **Cluster %d** (score=%.1f, frames `%d-%d`, t=`%.2f-%.2fs`, car_idx=%s, "
        "involves_protester=%s): %s\n",
        c.ClusterID, c.Score, c.StartFrame, c.EndFrame, c.StartTimeSec, c.EndTimeSec,
        optIntText(c.PrimaryCarIdx).c_str(), c.InvolvesProtester ? "true" : "false", c.Summary.c_str());
  }

  // The heading and the two header lines are written even when there are no rows, so the layout
  // stays the same for a replay without player data.
  md += "\n## Protester Continuous Inputs & Speed (Player Car)\n";
  md += "| frame | t_sec | kph | throttle | brake | steer_rad | yaw_rate_deg_s |\n";
  md += "|---:|---:|---:|---:|---:|---:|---:|\n";
  appendRows(md, samples.ProtesterRows, kProtesterTableRows);

  md += "\n## Focal & Nearby Remote Cars (Track-Normalized `dlat_rel`)\n";
  md += "| frame | t_sec | car | dlong | dlat_rel | est_kph | brk | eng_pwr | steer_rad | yaw_rad |\n";
  md += "|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|\n";
  // The limit is on rows, not frames. Several cars can share a frame, so this table may end at an
  // earlier frame than the protester's.
  appendRows(md, samples.NearbyRows, kNearbyTableRows);

  return Dossier{std::move(md), std::move(samples.CSV)};
}

}  // namespace stewdesk::protest
