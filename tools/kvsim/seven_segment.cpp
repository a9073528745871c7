#include "tools/kvsim/seven_segment.h"

#include <algorithm>

namespace stewdesk::kvsim {

std::vector<SegmentRect> DigitSegments(int digit, int w, int h) {
  // Segments a..g: top, top right, bottom right, bottom, bottom left,
  // top left, middle.
  static constexpr unsigned char kLit[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  if (digit < 0 || digit > 9) return {};
  int t = std::max(2, w / 6);
  int half = h / 2;
  const SegmentRect seg[7] = {
      {0, 0, w, t},                   // a
      {w - t, 0, t, half},            // b
      {w - t, half, t, h - half},     // c
      {0, h - t, w, t},               // d
      {0, half, t, h - half},         // e
      {0, 0, t, half},                // f
      {0, half - t / 2, w, t},        // g
  };
  std::vector<SegmentRect> out;
  for (int i = 0; i < 7; ++i) {
    if (kLit[digit] & (1u << i)) out.push_back(seg[i]);
  }
  return out;
}

}  // namespace stewdesk::kvsim
