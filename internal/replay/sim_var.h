// The simulator's self-describing schema of simulation variables, which
// tells how the player's reference frame is packed in type-1 chunks.
//
// Section at a tag: tag(4) unused(4) u32 payload size, then for " HVS" an
// i32 car index (-1 = the local player's car) and the payload at +16 (at
// +12 for other tags). Payload: u8 header version, u16 entry count, then
// entries: zero-terminated name, u8 type code, u8 version and, when the
// header version is not 0, u8 n and n type-parameter bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/replay/bit_reader.h"

namespace stewdesk::replay {

inline constexpr int kSimVarTypeBool = 1;
inline constexpr int kSimVarTypeOptionalFloat = 5;
inline constexpr int kSimVarTypeRefFrame = 15;

struct SimVarEntry {
  std::string Name;  // raw bytes
  int TypeCode = 0;
  int Version = 0;
  std::string TypeParamBytes;  // raw bytes
};

struct SimVarBlockHeader {
  std::string Tag;
  int64_t SectionOffset = 0;  // file offset of the tag
  int64_t PayloadSize = 0;
  int HeaderVersion = 0;
  std::optional<int64_t> CarIdx;  // only for " HVS" sections
  std::vector<SimVarEntry> Entries;
};

// The section whose tag starts at offset, or none when any bound check
// fails (the section or an entry does not fit in the image or payload).
std::optional<SimVarBlockHeader> parseSimVarSection(std::string_view image, int64_t offset);

// The first " HVS" section that parses and belongs to car -1, or none.
std::optional<SimVarBlockHeader> FindLocalSchema(std::string_view image);

// Skips one value of the given type code: 1 (one bit) and 5 (presence bit,
// then a float when present). False for other types, on an error or when
// the stream ran out.
bool skipSimVar(BitBufferReader& r, int typeCode);

}  // namespace stewdesk::replay
