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
// ForEach calls use(DLong, sample) for every car of the frame that enters
// the baseline: not car 0 (the pace car's slot), valid, not in the pit
// lane and at least minSpeed fast.
struct plainSample {
  using Type = double;
  static double DLat(Type v) { return v; }
  template <class F>
  static void ForEach(const replay::FrameData& frame, double minSpeed,
                      std::vector<CarSample>& scratch, F&& use) {
    FrameSamples(frame, scratch);
    for (const auto& c : scratch) {
      if (c.CarIdx == 0 || !c.IsValid || c.PitLimiter || c.Speed < minSpeed) continue;
      use(c.DLong, c.DLat);
    }
  }
};
struct rawSample {
  using Type = int32_t;
  static double DLat(Type v) { return DLatOfRaw(static_cast<uint32_t>(v)); }
  // Reads only the words the filter and the sample need.
  template <class F>
  static void ForEach(const replay::FrameData& frame, double minSpeed, std::vector<CarSample>&,
                      F&& use) {
    for (const replay::PackedCar& p : frame.RemoteCars.Packed()) {
      if (p.CarIdx() == 0 || !p.IsValid() || p.PitLimiter()) continue;
      const auto vx = static_cast<double>(p.VxRaw());
      const auto vy = static_cast<double>(p.VyRaw());
      if (std::sqrt(vx * vx + vy * vy) < minSpeed) continue;
      use(p.DLong(), static_cast<Type>(replay::PackedCar::sext(p.W[3] & 0xFFFFF, 20)));
    }
  }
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

template <class S>
std::map<int, double> baselineOf(const std::vector<replay::FrameData>& frames, int binSize,
                                 double minSpeed, size_t groupSamples) {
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
    std::vector<CarSample> scratch;
    const size_t end = std::min(frames.size(), (p + 1) * chunk);
    for (size_t i = p * chunk; i < end; ++i) {
      S::ForEach(frames[i], minSpeed, scratch,
                 [&](int64_t dlong, Sample v) { use(DLongBin(dlong, binSize), v); });
    }
  };
  auto dense = [bins](int64_t bin) { return bin >= 0 && static_cast<size_t>(bin) < bins; };

  // at[b * parts + p]: where chunk p's samples of bin b start.
  std::vector<size_t> at(bins * parts + 1, 0);
  std::vector<std::map<int, std::vector<Sample>>> others(parts);
  RunTasks(parts, threads, [&](size_t p) {
    std::vector<size_t> count(bins, 0);
    forSamples(p, [&](int64_t bin, Sample v) {
      if (dense(bin)) {
        ++count[static_cast<size_t>(bin)];
      } else {
        others[p][static_cast<int>(bin)].push_back(v);
      }
    });
    for (size_t b = 0; b < bins; ++b) at[b * parts + p + 1] = count[b];
  });
  for (size_t k = 1; k < at.size(); ++k) at[k] += at[k - 1];

  // The bins are taken in groups of at most groupSamples samples
  // (one pass over the frames each), so that the samples held at any time
  // stay small beside the decoded frames.
  std::vector<std::pair<size_t, size_t>> groups;  // bins [first, last)
  size_t largest = 0;
  for (size_t first = 0; first < bins;) {
    const size_t base = at[first * parts];
    size_t last = first + 1;
    while (last < bins && at[(last + 1) * parts] - base <= groupSamples) ++last;
    groups.emplace_back(first, last);
    largest = std::max(largest, at[last * parts] - base);
    first = last;
  }
  std::vector<double> medians(bins, 0);
  std::vector<char> has(bins, 0);
  // One list for every group: a new one per group costs its page faults
  // again each time, which took as long as filling it.
  std::vector<Sample> samples;
  samples.reserve(largest);
  for (const auto& group : groups) {
    const size_t first = group.first;
    const size_t last = group.second;
    const size_t base = at[first * parts];
    samples.assign(at[last * parts] - base, Sample{});
    RunTasks(parts, threads, [&](size_t p) {
      std::vector<size_t> next(last - first);
      for (size_t b = first; b < last; ++b) next[b - first] = at[b * parts + p] - base;
      forSamples(p, [&](int64_t bin, Sample v) {
        if (bin >= static_cast<int64_t>(first) && bin < static_cast<int64_t>(last)) {
          samples[next[static_cast<size_t>(bin) - first]++] = v;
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
                                        double minSpeed, size_t groupSamples) {
  if (binSize <= 0) return {};
  groupSamples = std::max<size_t>(groupSamples, 1);
  const bool allPacked = std::all_of(frames.begin(), frames.end(), [](const replay::FrameData& f) {
    return f.RemoteCars.Packed().size() == f.RemoteCars.size();
  });
  return allPacked ? baselineOf<rawSample>(frames, binSize, minSpeed, groupSamples)
                   : baselineOf<plainSample>(frames, binSize, minSpeed, groupSamples);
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

  d.STKeys.reserve(d.Frames.size());
  for (const auto& f : d.Frames) {
    if (!f.SessionTime) continue;
    int idx = static_cast<int>(f.FrameIndex);
    // Frame indices ascend, so every entry goes at the end of the map.
    d.STMap.emplace_hint(d.STMap.end(), idx,
                         static_cast<double>(f.SessionTime->SessionTimeHundredths) / 100.0);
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
  // The frames keep their remote cars in packed form, inside the file image
  // itself: each run of the stream packs its cars into its own decoded
  // bytes and hands the rest back, so the file and its decoded frames are
  // not held in full at the same time. The frames keep the image alive.
  auto image = std::make_shared<base::FileImage>(std::move(parsed->Image));
  const replay::ReplayInfo& info = parsed->Info;
  replay::DecodeOptions options;
  options.Writable = image->MutableData();
  options.Owner = image;
  options.Done = [img = image.get()](int64_t from, int64_t to) {
    img->Release(static_cast<size_t>(from), static_cast<size_t>(to));
  };
  auto d = decode(path, info, image->View(), options);
  // Nothing outside the stream is read again.
  if (info.PTPROffset > 0 && info.PTPROffset < info.SRPROffset) {
    image->Release(0, static_cast<size_t>(info.PTPROffset));
    image->Release(static_cast<size_t>(info.SRPROffset), image->size());
  }
  if (d) finish(*d);
  return d;
}

}  // namespace stewdesk::audit
