// DetectV2Findings: the per-car walks (split by car), the per-frame
// detectors (split into chunks of frames) and the protester detectors run
// as independent tasks; the collectors put everything into the canonical
// order.
#include <algorithm>
#include <numeric>

#include "internal/audit/detect_internal.h"
#include "internal/audit/parallel.h"
#include "internal/audit/relative_offsets.h"

namespace stewdesk::audit {
namespace detail {
namespace {

// Remote car indices are 7-bit fields: 128 slots cover every car.
constexpr size_t kCarSlots = 128;
// Chunks of frames start on multiples of this, so that neither the 30-frame
// wrong-direction buckets nor the 15-frame proximity buckets span two.
constexpr size_t kChunkAlign = 30;

void walkCars(const DecodedReplay& d, const RelativeOffsets& rel, size_t part, size_t parts,
              FindingCollector& out) {
  std::vector<CarWalk> walks(kCarSlots);
  std::vector<CarSample> cars;
  for (const auto& frame : d.Frames) {
    FrameSamplesOfPart(frame, part, parts, cars);
    for (const auto& car : cars) {
      size_t slot = static_cast<size_t>(car.CarIdx) & (kCarSlots - 1);
      walks[slot].Step(frame, car, rel.Of(car.DLong, car.DLat), out);
    }
  }
}

void scanFrames(const DecodedReplay& d, size_t begin, size_t end, FindingCollector& out) {
  std::vector<int> wrongDirectionBucket(kCarSlots, -1);
  std::vector<int> proximityBucket(kCarSlots * kCarSlots, -1);
  std::vector<CarSample> cars;
  for (size_t i = begin; i < end; ++i) {
    const auto& frame = d.Frames[i];
    const int frameIdx = static_cast<int>(frame.FrameIndex);
    FrameSamples(frame, cars);
    DetectWrongDirection(frameIdx, cars, wrongDirectionBucket, out);
    DetectProximity(frameIdx, cars, proximityBucket, out);
  }
}

}  // namespace

void FindingCollector::Add(Stage stage, int64_t car, Finding f) {
  f.SessionTime = FrameTime(d_, f.Frame);
  keys_.push_back({f.Frame, static_cast<int>(stage), car, task_, keys_.size()});
  findings_.push_back(std::move(f));
}

std::vector<Finding> FindingCollector::TakeAll(std::vector<FindingCollector>& tasks) {
  struct ref {
    const Key* key;
    Finding* finding;
  };
  std::vector<ref> all;
  for (auto& t : tasks) {
    for (size_t i = 0; i < t.findings_.size(); ++i) all.push_back({&t.keys_[i], &t.findings_[i]});
  }
  // Frame first; within a frame the order of production. (task, seq) is
  // unique, so the order is total.
  std::sort(all.begin(), all.end(), [](const ref& a, const ref& b) {
    const Key& x = *a.key;
    const Key& y = *b.key;
    if (x.frame != y.frame) return x.frame < y.frame;
    if (x.stage != y.stage) return x.stage < y.stage;
    if (x.car != y.car) return x.car < y.car;
    if (x.task != y.task) return x.task < y.task;
    return x.seq < y.seq;
  });
  std::vector<Finding> out;
  out.reserve(all.size());
  for (const ref& r : all) out.push_back(std::move(*r.finding));
  for (auto& t : tasks) {
    t.findings_.clear();
    t.keys_.clear();
  }
  return out;
}

std::vector<Finding> DetectFindings(const DecodedReplay& d, unsigned threads) {
  const RelativeOffsets rel(d);
  const size_t parts = std::max(1u, threads);
  const size_t frames = d.Frames.size();
  const size_t chunk = ChunkFrames(frames, parts, kChunkAlign);
  const size_t chunks = frames == 0 ? 0 : (frames + chunk - 1) / chunk;
  // Tasks: the protester, then the car partitions, then the frame chunks.
  std::vector<FindingCollector> out;
  out.reserve(1 + parts + chunks);
  for (size_t t = 0; t < 1 + parts + chunks; ++t) out.emplace_back(d, static_cast<int>(t));
  RunTasks(out.size(), threads, [&](size_t t) {
    if (t == 0) {
      DetectPlayer(d, out[t]);
    } else if (t <= parts) {
      walkCars(d, rel, t - 1, parts, out[t]);
    } else {
      size_t begin = (t - 1 - parts) * chunk;
      scanFrames(d, begin, std::min(frames, begin + chunk), out[t]);
    }
  });
  return FindingCollector::TakeAll(out);
}

}  // namespace detail

std::vector<Finding> DetectV2Findings(const DecodedReplay& d) {
  return detail::DetectFindings(d, ThreadsFor(d.Frames.size()));
}

}  // namespace stewdesk::audit
