/*
 * Turns the bytes of a replay into a ReplayInfo without reading the disk. ParseReplayBytes rejects
 * an image that is too short or lacks the signature, then passes the same image and info to one
 * helper per section. Some values sit at fixed offsets, while session, driver, car and stream
 * records are located by tag. Only those two checks fail the parse: a record that is absent or cut
 * off leaves its fields as they were, so ParseReplayHeader can pass just the head of a file.
 */
#include "internal/replay/replay_info.h"

#include <algorithm>
#include <filesystem>

#include "internal/base/quote.h"
#include "internal/base/split.h"
#include "internal/base/unicode_space.h"
#include "internal/base/utf8.h"
#include "internal/replay/image_bytes.h"

namespace stewdesk::replay {
namespace {

constexpr int64_t kMinReplaySize = 512;
constexpr int64_t kQuickEntriesOffset = 284;
constexpr int64_t kQuickEntrySize = 12;
constexpr int64_t kMaxAssetListLength = 4096;
constexpr int64_t kSessionRecordSize = 212;
constexpr int64_t kDriverRecordSize = 92;
constexpr int64_t kDriverSearchEnd = 0x30000;
constexpr int64_t kCarRecordSize = 208;
constexpr int64_t kCarSearchEnd = 0x50000;
constexpr int64_t kPhaseSearchLength = 4096;

// Whether s holds nothing but white space (s is valid UTF-8).
bool isBlank(std::string_view s) {
  while (!s.empty()) {
    auto [r, n] = base::DecodeRune(s);
    if (!base::IsUnicodeSpace(r)) return false;
    s.remove_prefix(n);
  }
  return true;
}

std::vector<std::string> splitAssets(std::string_view list) {
  std::vector<std::string> out;
  for (std::string_view piece : base::Split(list, ',')) {
    // Blank pieces are dropped, but the others are stored untrimmed: "a, b,," gives "a" and " b".
    if (!isBlank(piece)) out.emplace_back(piece);
  }
  return out;
}

// The last element of a path like Go's filepath.Base: trailing separators
// dropped, "." for an empty path.
std::string baseName(std::string_view path) {
  auto isSep = [](char c) {
    return c == '/' || (std::filesystem::path::preferred_separator == '\\' && c == '\\');
  };
  if (path.empty()) return ".";
  while (path.size() > 1 && isSep(path.back())) path.remove_suffix(1);
  // A path of separators only is down to one by now: "//" gives "/", while "a/b/" goes on to give
  // "b".
  if (path.size() == 1 && isSep(path[0])) return std::string(path);
  size_t i = path.size();
  while (i > 0 && !isSep(path[i - 1])) i--;
  return std::string(path.substr(i));
}

bool fits(std::string_view image, int64_t off, int64_t size) {
  return off >= 0 && off + size <= static_cast<int64_t>(image.size());
}

void readQuickEntriesAndAssets(std::string_view image, ReplayInfo& info) {
  const int64_t len = static_cast<int64_t>(image.size());
  const int64_t n = U32At(image, 128);
  // n is whatever 32-bit value the file holds, so the count is capped by the whole entries that
  // fit: 512 bytes have room for (512 - 284) / 12 = 19.
  const int64_t room = (len - kQuickEntriesOffset) / kQuickEntrySize;
  const int64_t count = std::min(n, room);
  info.QuickEntries.reserve(static_cast<size_t>(std::min<int64_t>(count, 65536)));
  for (int64_t k = 0; k < count; k++) {
    const int64_t off = kQuickEntriesOffset + kQuickEntrySize * k;
    if (len < off + kQuickEntrySize) break;
    info.QuickEntries.push_back(QuickEntry{I32At(image, off), U32At(image, off + 4),
                                           U32At(image, off + 8)});
  }
  // The asset length follows the declared n entries: for n = 3 it is at 284 + 36 = 320 and the
  // text at 324. With n above room this lies past the image, so Assets stays empty.
  const int64_t lenOff = kQuickEntriesOffset + kQuickEntrySize * n;
  if (n <= room && len >= lenOff + 4) {
    const int64_t l = std::min<int64_t>(U32At(image, lenOff), kMaxAssetListLength);
    info.Assets = splitAssets(readCString(image, lenOff + 4, l));
  }
}

void readSessionRecord(std::string_view image, ReplayInfo& info) {
  const int64_t at = findFirst(image, kTagSession);
  if (at < 0 || !fits(image, at, kSessionRecordSize)) return;
  info.SessionID = U32At(image, at + 28);
  info.Server = readCString(image, at + 84, 32);
  info.TrackLayout = readCString(image, at + 148, 64);
}

void readSessionPhases(std::string_view image, ReplayInfo& info) {
  std::string_view head = image.substr(0, std::min<size_t>(image.size(), kPhaseSearchLength));
  for (std::string_view phase : {"PRACTICE", "QUALIFY", "RACE"}) {
    // Phases come out in the order of the list above, not of the file, each at most once.
    if (head.find(phase) != std::string_view::npos) info.SessionPhases.emplace_back(phase);
  }
}

void readRoster(std::string_view image, ReplayInfo& info) {
  for (int64_t at : findAll(image, kTagDriver, 0, kDriverSearchEnd)) {
    if (!fits(image, at, kDriverRecordSize)) continue;
    Driver d;
    d.CarIdx = U32At(image, at + 12);
    d.CustID = I32At(image, at + 16);
    d.KvScore = U32At(image, at + 20);
    d.CarNumber = U32At(image, at + 24);
    d.Name = readCString(image, at + 28, 64);
    info.Drivers.push_back(std::move(d));
  }
  // The g-th car record belongs to the g-th driver; a record whose customer
  // id is not its driver's is skipped (the pace car takes any record).
  size_t g = 0;
  for (int64_t at : findAll(image, kTagCar, 0, kCarSearchEnd)) {
    if (g >= info.Drivers.size() || !fits(image, at, kCarRecordSize)) break;
    // g advances before the id check, so a skipped record still uses up its driver and later pairs
    // stay aligned.
    Driver& d = info.Drivers[g++];
    if (I32At(image, at + 12) != d.CustID && !d.IsPaceCar()) continue;
    d.AbbrevName = readCString(image, at + 80, 32);
    d.CarPath = readCString(image, at + 144, 64);
  }
}

void readStreamSection(std::string_view image, ReplayInfo& info) {
  const int64_t p = findFirst(image, kTagStream);
  const int64_t s = findFirst(image, kTagAfterStream);
  if (p >= 0 && s > p) {
    int64_t keyframes = 0;
    for (int64_t at : findAll(image, kTagKeyframe, p, s)) {
      if (fits(image, at, 8) && U32At(image, at + 4) == 0) keyframes++;
    }
    info.VersKeyframes = keyframes;
    info.PTPRDataSize = s - p - 16;
  }
  // A missing tag (-1) becomes 0, which no match can have, because the signature already occupies
  // offset 0.
  info.PTPROffset = std::max<int64_t>(p, 0);
  info.SRPROffset = std::max<int64_t>(s, 0);
}

}  // namespace

base::Result<ReplayInfo> ParseReplayBytes(std::string_view path, std::string_view image) {
  // The minimum also covers the unchecked fixed-offset reads below, such as the entry count at
  // 128, and keeps the quick entry room from going negative.
  if (static_cast<int64_t>(image.size()) < kMinReplaySize) {
    return base::Fail("file too small to be a valid replay: " + std::to_string(image.size()) +
                      " bytes");
  }
  if (!TagAt(image, 0, kTagSignature)) {
    return base::Fail("not a Korvane replay file: expected magic " + base::Quote(kTagSignature) +
                      ", got " + base::Quote(image.substr(0, 4)));
  }
  ReplayInfo info;
  info.UserID = I32At(image, 44);
  info.UserName = readCString(image, 56, 64);
  info.Timestamp = readCString(image, 132, 32);
  readQuickEntriesAndAssets(image, info);
  readSessionRecord(image, info);
  readSessionPhases(image, info);
  readRoster(image, info);
  readStreamSection(image, info);
  info.FilePath = std::string(path);
  info.FileName = baseName(path);
  // ParseReplayHeader overwrites this with the size on disk when known, as its image may be only
  // the head.
  info.FileSize = static_cast<int64_t>(image.size());
  return info;
}

}  // namespace stewdesk::replay
