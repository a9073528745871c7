#include "internal/audit/decoded_replay.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "internal/audit/car_sample.h"
#include "internal/audit/numeric.h"
#include "internal/audit/parallel.h"
#include "internal/audit/relative_offsets.h"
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

double PlayerKPH(const replay::PlayerCarState& s) {
  const auto& v = s.Vel;
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * 3.6;
}

namespace {

// A baseline sample: the DLat itself for cars built in code, the signed raw
// 20-bit field for packed cars. DLat grows with the raw field, so the
// middle elements by raw value are the middle elements by DLat, and a
// sample takes half the room of a double.
struct plainSample {
  using Type = double;
  static Type Of(const CarSample& c) { return c.DLat; }
  static double DLat(Type v) { return v; }
};
struct rawSample {
  using Type = int32_t;
  static Type Of(const CarSample& c) { return c.DLatRaw; }
  static double DLat(Type v) { return DLatOfRaw(static_cast<uint32_t>(v)); }
};

// The median of the samples in DLat, as median() gives it for their DLat
// values. Reorders the samples.
template <class S>
double medianOf(std::span<typename S::Type> v) {
  const size_t n = v.size();
  auto mid = v.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(v.begin(), mid, v.end());
  if (n % 2 == 1) return S::DLat(*mid);
  const double below = S::DLat(*std::max_element(v.begin(), mid));
  return (below + S::DLat(*mid)) / 2;
}

// Baseline samples held at one time (4 bytes each for decoded replays).
constexpr size_t kBaselineGroupSamples = size_t{1} << 21;

template <class S>
std::map<int, double> baselineOf(const std::vector<replay::FrameData>& frames, int binSize,
                                 double minSpeed) {
  using Sample = typename S::Type;
  // Bins of the 24-bit DLong range: a first pass counts each chunk's
  // samples per bin, so that later passes can write every chunk's samples
  // of a bin into its own stretch of one list laid out bin by bin, and each
  // bin's samples end up side by side without copies. Bins outside that
  // range (only possible for cars built in code) go to a map. Chunks of
  // frames run on their own threads; the order of a bin's samples does not
  // matter to its median.
  const size_t bins = DenseDLongBins(binSize);
  const unsigned threads = ThreadsFor(frames.size());
  const size_t chunk = ChunkFrames(frames.size(), threads, 1);
  const size_t parts = (frames.size() + chunk - 1) / chunk;
  auto forSamples = [&](size_t p, auto&& use) {
    std::vector<CarSample> cars;
    const size_t end = std::min(frames.size(), (p + 1) * chunk);
    for (size_t i = p * chunk; i < end; ++i) {
      FrameSamples(frames[i], cars);
      for (const auto& c : cars) {
        // Car 0 is the pace car's slot; pit-lane and slow cars are off the line.
        if (c.CarIdx == 0 || !c.IsValid || c.PitLimiter || c.Speed < minSpeed) continue;
        use(c.DLong / binSize, c);
      }
    }
  };
  auto dense = [bins](int64_t bin) { return bin >= 0 && static_cast<size_t>(bin) < bins; };

  // at[b * parts + p]: where chunk p's samples of bin b start.
  std::vector<size_t> at(bins * parts + 1, 0);
  std::vector<std::map<int, std::vector<Sample>>> others(parts);
  RunTasks(parts, threads, [&](size_t p) {
    forSamples(p, [&](int64_t bin, const CarSample& c) {
      if (dense(bin)) {
        ++at[static_cast<size_t>(bin) * parts + p + 1];
      } else {
        others[p][static_cast<int>(bin)].push_back(S::Of(c));
      }
    });
  });
  for (size_t k = 1; k < at.size(); ++k) at[k] += at[k - 1];

  // The bins are taken in groups of at most kBaselineGroupSamples samples
  // (one pass over the frames each), so that the samples held at any time
  // stay small beside the decoded frames.
  std::vector<double> medians(bins, 0);
  std::vector<char> has(bins, 0);
  std::vector<Sample> samples;
  for (size_t first = 0; first < bins;) {
    const size_t base = at[first * parts];
    size_t last = first + 1;  // the group is bins [first, last)
    while (last < bins && at[(last + 1) * parts] - base <= kBaselineGroupSamples) ++last;
    samples.assign(at[last * parts] - base, Sample{});
    RunTasks(parts, threads, [&](size_t p) {
      std::vector<size_t> next(last - first);
      for (size_t b = first; b < last; ++b) next[b - first] = at[b * parts + p] - base;
      forSamples(p, [&](int64_t bin, const CarSample& c) {
        if (bin >= static_cast<int64_t>(first) && bin < static_cast<int64_t>(last)) {
          samples[next[static_cast<size_t>(bin) - first]++] = S::Of(c);
        }
      });
    });
    const size_t binChunk = ChunkFrames(last - first, threads, 1);
    RunTasks((last - first + binChunk - 1) / binChunk, threads, [&](size_t t) {
      const size_t to = std::min(last, first + (t + 1) * binChunk);
      for (size_t b = first + t * binChunk; b < to; ++b) {
        const size_t from = at[b * parts] - base;
        const size_t n = at[(b + 1) * parts] - base - from;
        if (n < 3) continue;
        medians[b] = medianOf<S>(std::span<Sample>(samples.data() + from, n));
        has[b] = 1;
      }
    });
    first = last;
  }
  std::vector<Sample>().swap(samples);

  std::map<int, std::vector<Sample>> other;
  for (auto& part : others) {
    for (auto& [bin, v] : part) {
      auto& all = other[bin];
      all.insert(all.end(), v.begin(), v.end());
    }
  }
  std::map<int, double> baseline;
  for (auto& [bin, v] : other) {
    if (bin < 0 && v.size() >= 3) baseline.emplace(bin, medianOf<S>(std::span<Sample>(v)));
  }
  for (size_t b = 0; b < bins; ++b) {
    if (has[b]) baseline.emplace_hint(baseline.end(), static_cast<int>(b), medians[b]);
  }
  for (auto& [bin, v] : other) {
    if (bin >= 0 && v.size() >= 3) baseline.emplace(bin, medianOf<S>(std::span<Sample>(v)));
  }
  return baseline;
}

}  // namespace

std::map<int, double> buildDLatBaseline(const std::vector<replay::FrameData>& frames, int binSize,
                                        double minSpeed) {
  if (binSize <= 0) return {};
  const bool allPacked = std::all_of(frames.begin(), frames.end(), [](const replay::FrameData& f) {
    return f.RemoteCars.Packed().size() == f.RemoteCars.size();
  });
  return allPacked ? baselineOf<rawSample>(frames, binSize, minSpeed)
                   : baselineOf<plainSample>(frames, binSize, minSpeed);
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

// Header checks, frames, clock and roster; the baseline follows in
// finish() once the caller no longer needs the file image.
base::Result<DecodedReplay> decode(const std::string& path, replay::ReplayInfo info,
                                   std::string_view image, const replay::DecodeOptions& options) {
  DecodedReplay d;
  d.Path = path;
  d.Info = std::move(info);
  if (d.Info.PTPROffset <= 0 || d.Info.PTPROffset >= d.Info.SRPROffset) {
    return base::Fail("missing PTPR/SRPR sections in " + path);
  }
  auto schema = replay::FindLocalSchema(image);
  d.Frames = replay::DecodeFrames(image, d.Info.PTPROffset, d.Info.SRPROffset, schema, options);
  if (d.Frames.empty()) return base::Fail("no PTPR frames decoded in " + path);

  for (const auto& f : d.Frames) {
    if (!f.SessionTime) continue;
    int idx = static_cast<int>(f.FrameIndex);
    d.STMap[idx] = static_cast<double>(f.SessionTime->SessionTimeHundredths) / 100.0;
    d.STKeys.push_back(idx);
  }
  for (const auto& drv : d.Info.Drivers) {
    if (drv.IsSpectator()) continue;
    d.DriverByIdx[drv.CarIdx] = drv;  // a later duplicate replaces an earlier one
    if (!d.ProtesterCarIdx && drv.CustID == d.Info.UserID) d.ProtesterCarIdx = drv.CarIdx;
  }
  d.DLongBinSize = kDLongBinSize;
  d.SpeedScaleRawPerMPS = kSpeedScaleRawPerMPS;
  return d;
}

void finish(DecodedReplay& d) {
  d.DLatBaseline = buildDLatBaseline(d.Frames, d.DLongBinSize, kBaselineMinRawSpeed);
}

}  // namespace

base::Result<DecodedReplay> DecodeReplayImage(const std::string& path, std::string_view image) {
  auto info = replay::ParseReplayBytes(path, image);
  if (!info) return std::unexpected(info.error());
  auto d = decode(path, std::move(*info), image, {});
  if (d) finish(*d);
  return d;
}

base::Result<DecodedReplay> LoadDecodedReplay(const std::string& path) {
  auto parsed = replay::ParseReplay(path);
  if (!parsed) return std::unexpected(parsed.error());
  // The frames keep their remote cars in packed form, and each run of the
  // stream is handed back as soon as it is decoded, so the file and its
  // decoded frames are not held in full at the same time.
  base::FileImage& image = parsed->Image;
  replay::DecodeOptions options;
  options.Done = [&image](int64_t from, int64_t to) {
    image.Release(static_cast<size_t>(from), static_cast<size_t>(to));
  };
  auto d = decode(path, std::move(parsed->Info), image.View(), options);
  image.Clear();
  if (d) finish(*d);
  return d;
}

}  // namespace stewdesk::audit
