// Seven-segment shapes for drawing digits with plain rectangles (no font
// needed on the display).
#pragma once

#include <vector>

namespace stewdesk::kvsim {

struct SegmentRect {
  int x, y, w, h;
};

// The lit segments of digit 0..9 in a box of width w and height h.
std::vector<SegmentRect> DigitSegments(int digit, int w, int h);

}  // namespace stewdesk::kvsim
