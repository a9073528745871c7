/*
 * Turns the window content into coloured rectangles and one text line, without drawing anything
 * itself. The rectangles must be painted in list order, because the band cells and digits lie on
 * top of the grey background.
 */
#include "tools/kvsim/sim_picture.h"

#include <algorithm>

#include "tools/kvsim/frame_band.h"
#include "tools/kvsim/seven_segment.h"
#include "tools/kvsim/sim_window.h"

namespace stewdesk::kvsim {

WindowPicture LayOutWindow(const WindowContent& c, int width, int height) {
  WindowPicture p;
  p.rects.push_back({PictureColor::Gray, 0, 0, width, height});
  auto cells = EncodeFrameBand(BandValue{c.frame, c.carIdx, c.camGroup});
  int cellH = BandCellHeight(width);
  for (int i = 0; i < kBandCells; ++i) {
    // A cell ends where the next one begins, so rounding leaves no gaps or overlaps between cells.
    int x0 = BandCellLeft(i, width), x1 = BandCellLeft(i + 1, width);
    p.rects.push_back({cells[static_cast<size_t>(i)] ? PictureColor::White : PictureColor::Black, x0, 0, x1 - x0, cellH});
  }
  // The frame number in large digits, centred below the band.
  std::string digits = std::to_string(c.frame);
  // With 600 pixels below the band, digits are 200 high and 100 wide with gaps of 25, so five
  // digits take 5 * 125 - 25 = 600 pixels.
  int digitH = std::max(20, (height - cellH) / 3);
  int digitW = digitH / 2;
  int gap = digitW / 4;
  int total = static_cast<int>(digits.size()) * (digitW + gap) - gap;
  // Digits wider than the window start at the left edge.
  int x = std::max(0, (width - total) / 2);
  int y = cellH + (height - cellH) / 6;
  // A minus sign gives '-' - '0' = -3, for which DigitSegments returns nothing, so it shows as a
  // blank space.
  for (char ch : digits) {
    for (const SegmentRect& r : DigitSegments(ch - '0', digitW, digitH)) {
      p.rects.push_back({PictureColor::Amber, x + r.x, y + r.y, r.w, r.h});
    }
    x += digitW + gap;
  }
  p.line = "frame " + std::to_string(c.frame) + " / " + std::to_string(c.lastFrame) + "   car " +
           (c.carLabel.empty() ? "-" : c.carLabel) + " (idx " + std::to_string(c.carIdx) + ")   camera " +
           c.groupLabel + " (" + std::to_string(c.camGroup) + ")   speed " + std::to_string(c.speed) +
           (c.slowMotion ? " slow" : "");
  p.lineTop = y + digitH + 8;
  return p;
}

}  // namespace stewdesk::kvsim
