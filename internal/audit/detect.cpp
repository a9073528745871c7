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

// The slot of every remote car of every frame that a car walk takes (a
// valid car other than car 0), kNoWalk for the others, built once so that
// each car partition reads only the records of its own cars.
constexpr uint8_t kNoWalk = 0xFF;
constexpr size_t kPrefetchFrames = 4;
struct walkIndex {
  std::vector<size_t> first;  // per frame, its first car's position in slot; one more at the end
  std::vector<uint8_t> slot;
};

walkIndex buildWalkIndex(const DecodedReplay& d, unsigned threads) {
  walkIndex ix;
  ix.first.resize(d.Frames.size() + 1, 0);
  for (size_t i = 0; i < d.Frames.size(); ++i) {
    ix.first[i + 1] = ix.first[i] + d.Frames[i].RemoteCars.size();
  }
  ix.slot.resize(ix.first.back());
  const size_t chunk = ChunkFrames(d.Frames.size(), threads, 1);
  RunTasks((d.Frames.size() + chunk - 1) / chunk, threads, [&](size_t t) {
    std::vector<CarSample> cars;
    for (size_t i = t * chunk; i < std::min(d.Frames.size(), (t + 1) * chunk); ++i) {
      FrameSamples(d.Frames[i], cars);
      for (size_t k = 0; k < cars.size(); ++k) {
        const CarSample& c = cars[k];
        ix.slot[ix.first[i] + k] = c.CarIdx != 0 && c.IsValid
                                       ? static_cast<uint8_t>(static_cast<size_t>(c.CarIdx) & (kCarSlots - 1))
                                       : kNoWalk;
      }
    }
  });
  return ix;
}

void walkCars(const DecodedReplay& d, const RelativeOffsets& rel, const walkIndex& ix, size_t part,
              size_t parts, FindingCollector& out) {
  std::vector<CarWalk> walks(kCarSlots);
  std::vector<CarSample> cars;
  for (size_t i = 0; i < d.Frames.size(); ++i) {
    const auto& frame = d.Frames[i];
    auto packed = frame.RemoteCars.Packed();
    if (packed.size() != frame.RemoteCars.size()) {
      // A list built in code.
      FrameSamplesOfPart(frame, part, parts, cars);
      for (const auto& car : cars) {
        walks[static_cast<size_t>(car.CarIdx) & (kCarSlots - 1)].Step(frame, car, rel.Of(car.DLong, car.DLat), out);
      }
      continue;
    }
    // This partition's records lie far apart (one frame of every car in
    // between), so they are fetched a few frames ahead.
    if (i + kPrefetchFrames < d.Frames.size()) {
      const size_t ahead = i + kPrefetchFrames;
      auto later = d.Frames[ahead].RemoteCars.Packed();
      for (size_t k = 0; k < later.size() && ix.first[ahead] + k < ix.first[ahead + 1]; ++k) {
        const uint8_t slot = ix.slot[ix.first[ahead] + k];
        if (slot != kNoWalk && slot % parts == part) __builtin_prefetch(&later[k]);
      }
    }
    for (size_t k = 0; k < packed.size(); ++k) {
      const uint8_t slot = ix.slot[ix.first[i] + k];
      if (slot == kNoWalk || slot % parts != part) continue;
      const CarSample car = SampleOf(packed[k]);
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
  const walkIndex ix = buildWalkIndex(d, threads);
  RunTasks(out.size(), threads, [&](size_t t) {
    if (t == 0) {
      DetectPlayer(d, out[t]);
    } else if (t <= parts) {
      walkCars(d, rel, ix, t - 1, parts, out[t]);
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
