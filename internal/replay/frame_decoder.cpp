#include "internal/replay/frame_decoder.h"

#include <algorithm>
#include <cstring>

#include "internal/base/parallel.h"
#include "internal/replay/image_bytes.h"

namespace stewdesk::replay {
namespace {

constexpr int64_t kFrameHeaderSize = 8;
constexpr int64_t kMaxFrameSize = 60000;
constexpr int64_t kMinProbeFrameSize = 100;
constexpr int kProbeFrames = 20;
constexpr int64_t kKeyframeSize = 16;
constexpr int kMaxChunkType = 300;
constexpr int kChunkPlayer = 1;
constexpr int kChunkRemoteCars = 3;
constexpr int kChunkSessionTime = 50;
constexpr int64_t kCarRecordMin = 34;
constexpr int64_t kCarRecordMax = 1000;
constexpr int64_t kPlayerRefFrameAt = 16;  // body offset of the reference frame bits

// Number of frames a walk from d finds before its first implausible header
// (at most kProbeFrames).
int probe(std::string_view image, int64_t d, int64_t end) {
  int count = 0;
  int64_t p = d;
  while (p + kFrameHeaderSize <= end && count < kProbeFrames) {
    if (TagAt(image, static_cast<size_t>(p), kTagKeyframe)) {
      p += kKeyframeSize;
      continue;
    }
    const int64_t size = U16At(image, static_cast<size_t>(p));
    if (size < kMinProbeFrameSize || size > kMaxFrameSize) break;
    p += size;
    count++;
  }
  return count;
}

// A frame header too small to hold itself (or too large) ends the stream.
bool badFrameSize(int64_t size) { return size < kFrameHeaderSize || size > kMaxFrameSize; }

// A run of consecutive frames: the offset of its first frame header, the
// index of that frame and the number of frames.
struct frameRun {
  int64_t at;
  size_t first;
  size_t count;
};

// The frames the decoding loop will produce, walked over their headers
// only (same stopping rules as decoding), grouped into runs of about
// runBytes stream bytes.
std::vector<frameRun> findFrameRuns(std::string_view image, int64_t c, int64_t end,
                                    int64_t runBytes) {
  std::vector<frameRun> runs;
  size_t n = 0;
  while (c + kFrameHeaderSize <= end) {
    if (TagAt(image, static_cast<size_t>(c), kTagKeyframe)) {
      c += kKeyframeSize;
      continue;
    }
    const int64_t size = U16At(image, static_cast<size_t>(c));
    if (badFrameSize(size)) break;
    if (runs.empty() || c - runs.back().at >= runBytes) runs.push_back({c, n, 0});
    runs.back().count++;
    n++;
    if (c + size >= end) break;
    c += size;
  }
  return runs;
}

void decodePlayerChunk(std::string_view image, int64_t i, int64_t r,
                       const std::optional<SimVarBlockHeader>& schema, FrameData& f) {
  const int64_t a = r - i - 4;
  if (a < kPlayerRefFrameAt) return;
  f.PlayerCarInputs = DecodePlayerCarInputs(image, static_cast<size_t>(i + 4));
  if (a == kPlayerRefFrameAt) return;
  const auto* bits = reinterpret_cast<const uint8_t*>(image.data() + i + 4 + kPlayerRefFrameAt);
  auto ref = DecodeLocalRefFrame(schema, std::span<const uint8_t>(bits, static_cast<size_t>(a - kPlayerRefFrameAt)));
  if (!ref) return;
  f.PlayerCarState = PlayerCarState{ref->R, ref->V, ref->W, ref->Q, ref->SI};
}

void decodeRemoteCars(std::string_view image, int64_t i, int64_t r,
                      std::vector<PackedCar>& cars) {
  int64_t p = i + 4;
  while (r >= p + kCarRecordMin) {
    const int64_t l = U16At(image, static_cast<size_t>(p)) & 0x3FF;
    if (l < kCarRecordMin || l > kCarRecordMax || p + l > r + 4) break;
    cars.push_back(ReadPackedCar(image, static_cast<size_t>(p + 2)));
    p += l;
  }
}

}  // namespace

PackedCar ReadPackedCar(std::string_view image, size_t offset) {
  PackedCar c;
  for (size_t k = 0; k < 8; k++) c.W[k] = U32At(image, offset + 4 * k);
  return c;
}

CarState DecodeSchunkCar(std::string_view image, size_t offset) {
  return ReadPackedCar(image, offset).Decode();
}

PlayerCarInputs DecodePlayerCarInputs(std::string_view image, size_t offset) {
  const uint32_t a = U32At(image, offset);
  const uint32_t b = U32At(image, offset + 4);
  const uint32_t c = static_cast<unsigned char>(image[offset + 8]);
  PlayerCarInputs in;
  in.Gear = static_cast<int>(a & 0xF);
  in.EngRPM = tanDecode((a >> 4) & 0x3FF, 10, false, 15000);
  in.SteerAng = tanDecode(a >> 22, 10, true, 3 * kPi);
  in.Throttle = c / 255.0;
  in.Brake = ((b >> 16) & 0xFF) / 255.0;
  in.Handbrake = (b >> 24) / 255.0;
  return in;
}

SessionTime DecodeSessionTime(uint32_t v, uint32_t s) {
  return SessionTime{static_cast<int>(v & 0xFFFFFF), static_cast<int>(s & 0x3F),
                     static_cast<int>((v >> 24) & 0xF), static_cast<int>(v >> 28)};
}

base::Result<RefFrame> DecodeSimRefFrame(BitBufferReader& r) {
  RefFrame f;
  auto read = [&r](std::span<double> out, int bias, int expBits, int mantBits) -> base::Status {
    for (double& v : out) {
      auto x = r.FloatDecompressFixedPrec(bias, expBits, mantBits, true);
      if (!x) return std::unexpected(x.error());
      v = static_cast<double>(*x);
    }
    return {};
  };
  if (auto st = read(f.R, -11, 6, 23); !st) return std::unexpected(st.error());
  if (auto st = read(f.V, -7, 4, 16); !st) return std::unexpected(st.error());
  if (auto st = read(f.W, -7, 4, 16); !st) return std::unexpected(st.error());
  if (auto st = read(f.Q, -15, 4, 16); !st) return std::unexpected(st.error());
  auto si = r.GetBits(16);
  if (!si) return std::unexpected(si.error());
  f.SI = static_cast<int>(*si);
  return f;
}

std::optional<RefFrame> DecodeLocalRefFrame(const std::optional<SimVarBlockHeader>& schema,
                                            std::span<const uint8_t> bytes) {
  // Short streams (the usual case) are padded on the stack.
  uint8_t small[64];
  std::vector<uint8_t> large;
  const size_t padded = (bytes.size() + 3) & ~size_t{3};
  uint8_t* buf = small;
  if (padded > sizeof small) {
    large.resize(padded);
    buf = large.data();
  }
  if (!bytes.empty()) std::memcpy(buf, bytes.data(), bytes.size());
  std::memset(buf + bytes.size(), 0, padded - bytes.size());
  BitBufferReader r(std::span<const uint8_t>(buf, padded), 8 * bytes.size());

  auto decode = [&r]() -> std::optional<RefFrame> {
    auto f = DecodeSimRefFrame(r);
    if (!f) return std::nullopt;
    return *f;
  };
  if (!schema) return decode();
  for (const SimVarEntry& e : schema->Entries) {
    if (e.TypeCode == kSimVarTypeRefFrame) return decode();
    if (!skipSimVar(r, e.TypeCode)) return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// Decodes the frame whose header is at c into f, appending its remote cars
// to cars (the list of its run); f.RemoteCars is left to the caller.
void decodeFrame(std::string_view image, int64_t c, int64_t end,
                 const std::optional<SimVarBlockHeader>& schema, std::vector<PackedCar>& cars,
                 FrameData& f) {
  const int64_t len = static_cast<int64_t>(image.size());
  const auto uc = static_cast<size_t>(c);
  const int64_t size = U16At(image, uc);
  f.Offset = c;
  f.Size = static_cast<int>(size);
  f.TickTime = U16At(image, uc + 4) & 0x3FF;
  f.Flags = U16At(image, uc + 6);
  const int64_t lim = std::min(end, c + size);

  int64_t i = c + kFrameHeaderSize;
  while (i + 4 <= lim) {
    const int t = U16At(image, static_cast<size_t>(i));
    const int64_t n = U16At(image, static_cast<size_t>(i + 2));
    // A chunk may overhang its frame by at most 4 bytes.
    if (n < 4 || t > kMaxChunkType || i + n > lim + 4) break;
    const int64_t r = std::min(i + n, len);
    switch (t) {
      case kChunkPlayer:
        decodePlayerChunk(image, i, r, schema, f);
        break;
      case kChunkRemoteCars:
        decodeRemoteCars(image, i, r, cars);
        break;
      case kChunkSessionTime:
        // Both words must lie inside the chunk itself.
        if (i + 12 <= r) {
          f.SessionTime = DecodeSessionTime(U32At(image, static_cast<size_t>(i + 4)),
                                            U32At(image, static_cast<size_t>(i + 8)));
        }
        break;
      default:
        break;
    }
    i += (n + 3) & ~int64_t{3};
  }
}

// Decodes the run's frames into their places in frames. Once a frame is
// decoded, its remote cars go into the writable image (when given) right
// behind the run's reading position if they fit before the frame's end -
// bytes that nothing reads again - and otherwise into one block shared by
// the run. Returns where the cars packed into the image end (their start
// when there are none).
int64_t decodeRun(std::string_view image, const frameRun& run, int64_t end,
                  const std::optional<SimVarBlockHeader>& schema, const DecodeOptions& options,
                  std::vector<FrameData>& frames) {
  // The run before reads up to 4 bytes into this run's first frame.
  int64_t w = (run.at + 8 + 3) & ~int64_t{3};
  std::vector<PackedCar> cars;   // of the current frame
  std::vector<PackedCar> spill;  // of the frames that did not fit
  struct place {
    int64_t inImage = -1;  // offset in the image, or -1
    size_t inSpill = 0;
    size_t count = 0;
  };
  std::vector<place> places(run.count);
  int64_t c = run.at;
  for (size_t k = 0; k < run.count; ++k) {
    while (TagAt(image, static_cast<size_t>(c), kTagKeyframe)) c += kKeyframeSize;
    FrameData& f = frames[run.first + k];
    f.FrameIndex = static_cast<int64_t>(run.first + k);
    cars.clear();
    decodeFrame(image, c, end, schema, cars, f);
    c += f.Size;
    place& pl = places[k];
    pl.count = cars.size();
    if (cars.empty()) continue;
    const auto bytes = static_cast<int64_t>(cars.size() * sizeof(PackedCar));
    if (options.Writable && w + bytes <= std::min(c, end)) {
      std::memcpy(options.Writable + w, cars.data(), static_cast<size_t>(bytes));
      pl.inImage = w;
      w += bytes;
    } else {
      pl.inSpill = spill.size();
      spill.insert(spill.end(), cars.begin(), cars.end());
    }
  }
  std::shared_ptr<const PackedCar[]> block;
  if (!spill.empty()) {
    std::shared_ptr<PackedCar[]> b(new PackedCar[spill.size()]);
    std::copy(spill.begin(), spill.end(), b.get());
    block = std::move(b);
  }
  for (size_t k = 0; k < run.count; ++k) {
    const place& pl = places[k];
    if (pl.count == 0) continue;
    FrameData& f = frames[run.first + k];
    if (pl.inImage >= 0) {
      // Shares the ownership of the image; the cars start at the offset.
      const auto* at = reinterpret_cast<const PackedCar*>(options.Writable + pl.inImage);
      f.RemoteCars = RemoteCarList(std::shared_ptr<const PackedCar[]>(options.Owner, at), 0, pl.count);
    } else {
      f.RemoteCars = RemoteCarList(block, pl.inSpill, pl.count);
    }
  }
  return w;
}

}  // namespace

std::vector<FrameData> DecodeFrames(std::string_view image, int64_t start, int64_t end,
                                    const std::optional<SimVarBlockHeader>& schema,
                                    const DecodeOptions& options) {
  std::vector<FrameData> frames;
  const int64_t len = static_cast<int64_t>(image.size());
  if (start <= 0 || end <= start || len < end) return frames;

  // The stream starts 12 or 16 bytes after the tag: take the start that
  // gives the longer run of plausible frames (12 on a tie).
  int64_t c = -1;
  int best = 0;
  for (int64_t d : {start + 12, start + 16}) {
    if (d + kFrameHeaderSize > end) continue;
    const int n = probe(image, d, end);
    if (n > best) {
      best = n;
      c = d;
    }
  }
  if (best == 0) return frames;

  const std::vector<frameRun> runs =
      findFrameRuns(image, c, end, std::max<int64_t>(options.ChunkBytes, 1));
  if (runs.empty()) return frames;
  const unsigned threads =
      options.Threads > 0 ? options.Threads : base::ThreadsForWork(runs.size(), 4);
  // The runs decode in waves of a few per thread, each wave into its own
  // new part of the list, so the list grows while the image shrinks behind
  // it instead of standing beside the whole image from the start.
  frames.reserve(runs.back().first + runs.back().count);
  const size_t wave = size_t{4} * std::max(1u, threads);
  for (size_t w = 0; w < runs.size(); w += wave) {
    const size_t last = std::min(runs.size(), w + wave) - 1;
    frames.resize(runs[last].first + runs[last].count);
    base::RunTasks(last + 1 - w, threads, [&](size_t t) {
      const size_t k = w + t;
      const int64_t packedEnd = decodeRun(image, runs[k], end, schema, options, frames);
      if (!options.Done) return;
      // A frame's chunks read at most 4 bytes past the frame, so the first
      // 4 bytes of a run are still needed by the run before it; cars packed
      // into the image stay.
      const int64_t from = k == 0 ? start : runs[k].at + 4;
      const int64_t to = k + 1 < runs.size() ? runs[k + 1].at : end;
      const int64_t packedFrom = options.Writable ? (runs[k].at + 8 + 3) & ~int64_t{3} : to;
      if (from < std::min(packedFrom, to)) options.Done(from, std::min(packedFrom, to));
      const int64_t rest = options.Writable ? std::max(from, packedEnd) : from;
      if (options.Writable && rest < to) options.Done(rest, to);
    });
  }
  return frames;
}

}  // namespace stewdesk::replay
