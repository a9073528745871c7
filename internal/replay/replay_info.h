// Header, session record and roster of a replay file (.rpy), read without
// decoding the frame stream. The reader is lenient: records are located by
// their four-byte tags, and a record that is missing, outside its search
// window or truncated leaves its fields at their zero values. Only a file
// shorter than 512 bytes or without the "YLPR" signature is rejected.
//
// Layout (little-endian; offsets from the start of the file):
//   0    "YLPR"            44  i32 user id        56  user name (64)
//   128  u32 quick entries N                      132 timestamp (32)
//   284  N quick entries of 12 bytes, then u32 L and the asset list (<= 4096)
//   "FNKW" session record (212 bytes), "FNMT" driver records (92 bytes, in
//   the first 0x30000 bytes), "TNRD" car records (208 bytes, in the first
//   0x50000 bytes), "PTPR" frame stream, "SRPR" the section after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace stewdesk::replay {

struct QuickEntry {
  int64_t UserID = 0;   // i32
  int64_t CarID = 0;    // u32
  int64_t ClassID = 0;  // u32
};

struct Driver {
  int64_t CarIdx = 0;     // u32
  int64_t CustID = 0;     // i32; -1 marks the pace car
  std::string Name;       // valid UTF-8
  int64_t KvScore = 0;    // u32
  int64_t CarNumber = 0;  // u32
  std::string CarPath;    // car folder path with "\" separators
  std::string AbbrevName;

  bool IsPaceCar() const { return CustID == -1; }
  // Car index 63 is the spectators' slot, never a car on track.
  bool IsSpectator() const { return CarIdx == 63; }
  // The car number in decimal, without padding or "#".
  std::string CarNumberStr() const { return std::to_string(CarNumber); }
};

struct ReplayInfo {
  std::string FilePath;  // as given by the caller
  std::string FileName;  // last element of the path
  int64_t FileSize = 0;
  int64_t UserID = 0;
  std::string UserName;
  std::string Timestamp;
  int64_t SessionID = 0;
  std::string TrackLayout;
  std::string Server;
  std::vector<std::string> SessionPhases;  // subset of PRACTICE, QUALIFY, RACE in that order
  std::vector<QuickEntry> QuickEntries;
  std::vector<std::string> Assets;
  std::vector<Driver> Drivers;  // roster in file order
  int64_t PTPROffset = 0;       // offset of the first "PTPR", 0 when absent
  int64_t PTPRDataSize = 0;     // SRPR - PTPR - 16 when SRPR follows PTPR, else 0
  int64_t SRPROffset = 0;       // offset of the first "SRPR", 0 when absent
  int64_t VersKeyframes = 0;    // "VERS" keyframes between PTPR and SRPR
};

// A replay read whole: its header record and the file image that the frame
// decoder works on.
struct ParsedReplay {
  ReplayInfo Info;
  std::string Image;
};

// Parses a file image already in memory; path only fills FilePath and
// FileName. Errors: "file too small to be a valid replay: %d bytes" and
// "not an Korvane replay file: expected magic %q, got %q".
base::Result<ReplayInfo> ParseReplayBytes(std::string_view path, std::string_view image);

// Reads the whole file and parses it. A read error is returned as the
// system reported it ("open <path>: <reason>"); a path that is not a
// regular file fails with "open <path>: not a regular file" before any
// byte is read, and a file too large for the memory left fails with
// "read <path>: out of memory ...". Both readers refuse non-regular files.
base::Result<ParsedReplay> ParseReplay(const std::string& path);

// Reads at most the first 512 KiB (kHeaderReadLimit) and parses those;
// FileSize is the true size of the file when it can be asked. Header,
// session record and roster are complete; the stream offsets and the
// keyframe count are only right when they fall inside the bytes read.
inline constexpr int64_t kHeaderReadLimit = 0x80000;
base::Result<ReplayInfo> ParseReplayHeader(const std::string& path);

}  // namespace stewdesk::replay
