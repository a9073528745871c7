#include "internal/audit/decoded_replay.h"

#include <cmath>

#include "internal/audit/car_sample.h"
#include "internal/audit/numeric.h"
#include "internal/replay/frame_decoder.h"
#include "internal/replay/sim_var.h"

namespace stewdesk::audit {

double RawSpeed(const replay::CarState& car) {
  double vx = static_cast<double>(car.VxRaw);
  double vy = static_cast<double>(car.VyRaw);
  return std::sqrt(vx * vx + vy * vy);
}

double CarKPH(const DecodedReplay& d, const replay::CarState& car) {
  return RawSpeed(car) / d.SpeedScaleRawPerMPS * 3.6;
}

std::map<int, double> buildDLatBaseline(const std::vector<replay::FrameData>& frames, int binSize,
                                        double minSpeed) {
  std::map<int, std::vector<double>> bins;
  if (binSize <= 0) return {};
  std::vector<CarSample> cars;
  for (const auto& f : frames) {
    FrameSamples(f, cars);
    for (const auto& c : cars) {
      // Car 0 is the pace car's slot; pit-lane and slow cars are off the line.
      if (c.CarIdx == 0 || !c.IsValid || c.PitLimiter || c.Speed < minSpeed) continue;
      bins[static_cast<int>(c.DLong / binSize)].push_back(c.DLat);
    }
  }
  std::map<int, double> baseline;
  for (auto& [bin, samples] : bins) {
    if (samples.size() >= 3) baseline.emplace_hint(baseline.end(), bin, median(std::move(samples)));
  }
  return baseline;
}

std::optional<double> RelativeDLat(const DecodedReplay& d, int64_t dlong, double dlat) {
  if (d.DLongBinSize <= 0 || d.DLatBaseline.empty()) return std::nullopt;
  int bin = static_cast<int>(dlong / d.DLongBinSize);
  for (int b : {bin, bin - 1, bin + 1}) {
    auto it = d.DLatBaseline.find(b);
    if (it != d.DLatBaseline.end()) return dlat - it->second;
  }
  return std::nullopt;
}

std::optional<double> RelativeDLat(const DecodedReplay& d, const replay::CarState& car) {
  return RelativeDLat(d, car.DLong, car.DLat);
}

double FrameTime(const DecodedReplay& d, int frame) { return InterpTime(frame, d.STKeys, d.STMap); }

namespace {

base::Result<DecodedReplay> decode(const std::string& path, replay::ReplayInfo info,
                                   std::string_view image) {
  DecodedReplay d;
  d.Path = path;
  d.Info = std::move(info);
  if (d.Info.PTPROffset <= 0 || d.Info.PTPROffset >= d.Info.SRPROffset) {
    return base::Fail("missing PTPR/SRPR sections in " + path);
  }
  auto schema = replay::FindLocalSchema(image);
  d.Frames = replay::DecodeFrames(image, d.Info.PTPROffset, d.Info.SRPROffset, schema);
  if (d.Frames.empty()) return base::Fail("no PTPR frames decoded in " + path);

  for (const auto& f : d.Frames) {
    if (!f.SessionTime) continue;
    int idx = static_cast<int>(f.FrameIndex);
    d.STMap[idx] = static_cast<double>(f.SessionTime->SessionTimeHundredths) / 100.0;
    d.STKeys.push_back(idx);
  }
  for (const auto& drv : d.Info.Drivers) {
    if (drv.IsSpectator()) continue;
    d.DriverByIdx[drv.CarIdx] = drv;
    if (!d.ProtesterCarIdx && drv.CustID == d.Info.UserID) d.ProtesterCarIdx = drv.CarIdx;
  }
  d.DLongBinSize = kDLongBinSize;
  d.SpeedScaleRawPerMPS = kSpeedScaleRawPerMPS;
  d.DLatBaseline = buildDLatBaseline(d.Frames, d.DLongBinSize, kBaselineMinRawSpeed);
  return d;
}

}  // namespace

base::Result<DecodedReplay> DecodeReplayImage(const std::string& path, std::string_view image) {
  auto info = replay::ParseReplayBytes(path, image);
  if (!info) return std::unexpected(info.error());
  return decode(path, std::move(*info), image);
}

base::Result<DecodedReplay> LoadDecodedReplay(const std::string& path) {
  // The file image is released once the frames are decoded; the frames keep
  // their remote cars in packed form.
  auto parsed = replay::ParseReplay(path);
  if (!parsed) return std::unexpected(parsed.error());
  return decode(path, std::move(parsed->Info), parsed->Image);
}

}  // namespace stewdesk::audit
