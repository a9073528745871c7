// Bounds-checked access to a replay file image: little-endian integers,
// zero-terminated texts and tag searches. Every function here looks only at
// bytes inside the image; callers check that a whole record fits before
// reading its fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/le32.h"

namespace stewdesk::replay {

// Four-byte tags in file order.
inline constexpr std::string_view kTagSignature = "YLPR";
inline constexpr std::string_view kTagSession = "FNKW";
inline constexpr std::string_view kTagDriver = "FNMT";
inline constexpr std::string_view kTagCar = "TNRD";
inline constexpr std::string_view kTagStream = "PTPR";
inline constexpr std::string_view kTagAfterStream = "SRPR";
inline constexpr std::string_view kTagKeyframe = "VERS";
inline constexpr std::string_view kTagSimVar = " HVS";

// REQUIRES: off + width <= image.size().
inline uint16_t U16At(std::string_view image, size_t off) {
  return base::GetLE16(reinterpret_cast<const unsigned char*>(image.data() + off));
}
inline uint32_t U32At(std::string_view image, size_t off) {
  return base::GetLE32(reinterpret_cast<const unsigned char*>(image.data() + off));
}
inline int32_t I32At(std::string_view image, size_t off) {
  return static_cast<int32_t>(U32At(image, off));
}

// True when the four bytes at off exist and equal tag.
inline bool TagAt(std::string_view image, size_t off, std::string_view tag) {
  return off <= image.size() && image.size() - off >= tag.size() &&
         std::memcmp(image.data() + off, tag.data(), tag.size()) == 0;
}

// The bytes from offset up to the first zero byte, at most width bytes and
// never past the end of the image; an offset outside the image gives "".
// Each maximal run of invalid UTF-8 bytes becomes one U+FFFD.
std::string readCString(std::string_view image, int64_t offset, int64_t width);

// Offsets of the non-overlapping matches of tag lying entirely inside
// [start, end), ascending. A negative start means 0; a negative end or one
// beyond the image means the image length.
std::vector<int64_t> findAll(std::string_view image, std::string_view tag, int64_t start,
                             int64_t end);

// Offset of the first match of tag at or after from, or -1.
int64_t findFirst(std::string_view image, std::string_view tag, int64_t from = 0);

// Replaces each maximal run of bytes that are not valid UTF-8 by one U+FFFD.
std::string ToValidUTF8Runs(std::string_view s);

}  // namespace stewdesk::replay
