/*
 * Turns the frames of a window into telemetry rows in a single pass, so the CSV and the Markdown
 * tables show the same moments. Each frame is first tested against the window and the sampling
 * step, then yields the protester's row from the player's own state and inputs, followed by rows
 * for the selected remote cars. The CSV gets every row, while the Markdown for remote cars is
 * thinned.
 */
#include "internal/protest/telemetry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "internal/audit/numeric.h"
#include "internal/audit/text_format.h"
#include "internal/base/csv.h"
#include "internal/protest/captions.h"

namespace stewdesk::protest {
namespace {

using audit::Sprintf;

constexpr int kNearPeakFrames = 75;
constexpr int kNearPeakStep = 6;
constexpr int kElsewhereStep = 15;

// Both AppendCSVRow calls below fill these 14 columns by position, so a column added or moved here
// must change in both.
const std::vector<std::string> kHeader = {"frame",     "t_sec",    "entity",        "car_idx",    "car_num",
                                          "dlong",     "dlat_rel", "speed_kph_est", "throttle",   "brake",
                                          "steer_rad", "gear",     "yaw_rad",       "pit_limiter"};

template <size_t N>
double length(const std::array<double, N>& v) {
  double sum = 0;
  for (double x : v) sum += x * x;
  return std::sqrt(sum);
}

std::string boolDigit(bool b) { return b ? "1" : "0"; }

}  // namespace

TelemetrySamples SampleTelemetry(const audit::ReplayAudit& audit, const audit::DecodedReplay& replay,
                                 int startFrame, int peakFrame, int endFrame,
                                 std::optional<int64_t> accusedCarIdx, const std::vector<int64_t>& selected) {
  TelemetrySamples out;
  out.CSV.reserve(4096);
  base::AppendCSVRow(out.CSV, kHeader);

  const std::string protesterIdx =
      audit.ProtesterCarIdx ? std::to_string(*audit.ProtesterCarIdx) : std::string();
  // A missing number shows as "?", while a missing index leaves its cell empty.
  const std::string protesterNum =
      audit.ProtesterCarNumber ? std::to_string(*audit.ProtesterCarNumber) : std::string("?");

  for (const auto& frame : replay.Frames) {
    const int64_t fi = frame.FrameIndex;
    if (fi < startFrame || fi > endFrame) continue;
    const bool nearPeak = fi >= peakFrame - kNearPeakFrames && fi <= peakFrame + kNearPeakFrames;
    const int step = nearPeak ? kNearPeakStep : kElsewhereStep;
    // Steps count from startFrame, not from the peak. With start 100 and peak 252 the offset 152
    // is no multiple of 6, so without the second test the peak frame would be missed.
    if ((fi - startFrame) % step != 0 && fi != peakFrame) continue;

    const double t = audit::roundTo(2, audit::InterpTime(static_cast<int>(fi), replay.STKeys, replay.STMap));
    const std::string frameText = std::to_string(fi);
    const std::string tText = Sprintf("%.2f", t);

    if (frame.PlayerCarState && frame.PlayerCarInputs) {
      const auto& in = *frame.PlayerCarInputs;
      // The factor 3.6 turns metres per second into km/h: 50 becomes 180.
      const double kph = length(frame.PlayerCarState->Vel) * 3.6;
      const double turnRate =
          audit::roundTo(1, length(frame.PlayerCarState->AngVel) * 180 / std::numbers::pi);
      // Lane position, yaw and pit limiter stay blank for the protester. The turn rate, in degrees
      // per second, goes only into the Markdown row.
      base::AppendCSVRow(
          out.CSV, {frameText, tText, "PROTESTER", protesterIdx, protesterNum, "", "", Sprintf("%.1f", kph),
                    Sprintf("%.2f", in.Throttle), Sprintf("%.2f", in.Brake), Sprintf("%.3f", in.SteerAng),
                    in.GearName(), "", ""});
      out.ProtesterRows.push_back(Sprintf("| %lld | %.2f | %.1f | %.2f | %.2f | %+.2f | %.1f |",
                                          static_cast<long long>(fi), t, kph, in.Throttle, in.Brake,
                                          in.SteerAng, turnRate));
    }

    for (const auto& car : frame.RemoteCars) {
      // This filter also applies to the accused, who gets no rows unless the selected set holds
      // that car.
      if (std::find(selected.begin(), selected.end(), car.CarIdx) == selected.end()) continue;
      const bool isFocal = accusedCarIdx && car.CarIdx == *accusedCarIdx;
      std::string number = carNumberText(replay, car.CarIdx);
      if (number.empty()) number = "?";
      const auto rel = audit::RelativeDLat(replay, car);
      const double kph = audit::CarKPH(replay, car);
      // For remote cars the throttle column holds engine power and the brake column the brake
      // light as 0 or 1, so these cells aren't pedal positions like the protester's.
      base::AppendCSVRow(
          out.CSV, {frameText, tText, isFocal ? std::string("FOCAL") : "NEARBY_" + std::to_string(car.CarIdx),
                    std::to_string(car.CarIdx), number, std::to_string(car.DLong),
                    rel ? Sprintf("%.2f", *rel) : std::string(), Sprintf("%.1f", kph),
                    Sprintf("%.2f", car.EngPower), boolDigit(car.Brakelight), Sprintf("%.3f", car.SteerAng),
                    car.GearName(), Sprintf("%.3f", car.Yaw), boolDigit(car.PitLimiter)});
      if (isFocal || nearPeak) {
        const std::string relText = rel ? Sprintf("%+.1f", *rel) : std::string("n/a");
        out.NearbyRows.push_back(
            Sprintf("| %lld | %.2f | #%s (%s) | %lld | %s | %.1f | %d | %.2f | %+.2f | %+.2f |",
                    static_cast<long long>(fi), t, number.c_str(), isFocal ? "FOCAL" : "NEAR",
                    static_cast<long long>(car.DLong), relText.c_str(), kph, car.Brakelight ? 1 : 0,
                    car.EngPower, car.SteerAng, car.Yaw));
      }
    }
  }
  return out;
}

}  // namespace stewdesk::protest
