/*
 * Reads the simulation variable schema out of a replay image and steps over single values in the
 * bit stream. FindLocalSchema walks the tags with findFirst and lets parseSimVarSection judge each
 * hit; a section is returned whole or not at all.
 */
#include "internal/replay/sim_var.h"

#include <algorithm>

#include "internal/replay/image_bytes.h"

namespace stewdesk::replay {

std::optional<SimVarBlockHeader> parseSimVarSection(std::string_view image, int64_t offset) {
  const int64_t len = static_cast<int64_t>(image.size());
  // The size field at +8 ends at +12, so the fixed part must fit before it is read.
  if (offset < 0 || offset + 12 > len) return std::nullopt;
  SimVarBlockHeader h;
  h.Tag = std::string(image.substr(static_cast<size_t>(offset), 4));
  h.SectionOffset = offset;
  h.PayloadSize = U32At(image, static_cast<size_t>(offset + 8));
  int64_t payload = offset + 12;
  if (h.Tag == kTagSimVar) {
    if (offset + 16 > len) return std::nullopt;
    h.CarIdx = I32At(image, static_cast<size_t>(offset + 12));
    payload = offset + 16;
  }
  const int64_t p = h.PayloadSize;
  // The version byte and the entry count take the first three bytes.
  if (payload + p > len || p < 3) return std::nullopt;
  std::string_view body = image.substr(static_cast<size_t>(payload), static_cast<size_t>(p));
  h.HeaderVersion = static_cast<unsigned char>(body[0]);
  const int count = U16At(body, 1);
  // An entry takes at least three bytes, so a count of 65535 in a 30-byte payload reserves room
  // for 10 only.
  h.Entries.reserve(static_cast<size_t>(std::min<int64_t>(count, p / 3)));
  size_t e = 3;
  for (int k = 0; k < count; k++) {
    const size_t z = body.find('\0', e);
    if (z == std::string_view::npos) return std::nullopt;
    if (z + 3 > body.size()) return std::nullopt;
    SimVarEntry entry;
    entry.Name = std::string(body.substr(e, z - e));
    entry.TypeCode = static_cast<unsigned char>(body[z + 1]);
    entry.Version = static_cast<unsigned char>(body[z + 2]);
    if (h.HeaderVersion != 0) {
      if (z + 3 >= body.size()) return std::nullopt;
      const size_t n = static_cast<unsigned char>(body[z + 3]);
      if (z + 4 + n > body.size()) return std::nullopt;
      entry.TypeParamBytes = std::string(body.substr(z + 4, n));
      e = z + 4 + n;
    } else {
      e = z + 3;
    }
    h.Entries.push_back(std::move(entry));
  }
  return h;
}

std::optional<SimVarBlockHeader> FindLocalSchema(std::string_view image) {
  for (int64_t at = findFirst(image, kTagSimVar); at >= 0;
       at = findFirst(image, kTagSimVar, at + 1)) {
    auto h = parseSimVarSection(image, at);
    // A hit that does not parse or belongs to another car does not end the search; it goes on one
    // byte further.
    if (h && h->CarIdx && *h->CarIdx == -1) return h;
  }
  return std::nullopt;
}

bool skipSimVar(BitBufferReader& r, int typeCode) {
  switch (typeCode) {
    case kSimVarTypeBool: {
      auto b = r.GetBits(1);
      return b && !r.Overflow;
    }
    case kSimVarTypeOptionalFloat: {
      auto present = r.GetBits(1);
      if (!present || r.Overflow) return false;
      // An absent value is one bit long, so nothing else is consumed.
      if (*present == 0) return true;
      auto v = r.FloatDecompressFixedPrec(-6, 3, 6, false);
      return v && !r.Overflow;
    }
    default:
      return false;
  }
}

}  // namespace stewdesk::replay
