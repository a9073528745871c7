// The machine-readable band the stand-in simulator draws at the top of its
// window, so a recorded clip or still tells which replay frame it shows.
//
// Geometry (scale-free, so a scaled recording still decodes):
//   - the band is the window's top edge: kBandCells square cells side by
//     side across the full width; cell i spans x in [i*W/48, (i+1)*W/48)
//     (integer division of i*W by 48) and y in [0, H_cell) with
//     H_cell = W/48 (at least 8 pixels);
//   - a cell is white (255,255,255) for bit 1 and black (0,0,0) for bit 0;
//   - cell 0 is always white and cell 1 always black (the reference levels);
//   - cells 2..25 hold the frame number, 24 bits, most significant first;
//   - cells 26..33 the followed car index (low 8 bits, MSB first);
//   - cells 34..41 the camera group number (low 8 bits, MSB first);
//   - cells 42..47 the number of 1 cells among cells 2..41 (6 bits, MSB
//     first), a check against torn or damaged captures.
// Below the band the window shows the frame as large digits and a line with
// the followed car and camera group.
#pragma once

#include <array>
#include <cstdint>

#include "internal/base/error.h"

namespace stewdesk::kvsim {

inline constexpr int kBandCells = 48;

struct BandValue {
  int64_t frame = 0;  // 0 .. 2^24 - 1
  int carIdx = 0;     // low 8 bits
  int camGroup = 0;   // low 8 bits
};

// The cells' bits (true = white) for a value.
std::array<bool, kBandCells> EncodeFrameBand(const BandValue& v);

// Left edge of cell i for a window (or image) of that width; i may be 48.
int BandCellLeft(int i, int width);
int BandCellHeight(int width);

// Paints the band into a packed RGB image of the window's client area
// exactly as the window draws it (tests make stills with it).
void RenderFrameBand(uint8_t* rgb, int width, int height, int stride, const BandValue& v);

// Reads the band from a packed RGB image (3 bytes per pixel, rows of
// stride bytes) of the window's client area, at any scale. Each cell is
// sampled over its middle half and thresholded halfway between the two
// reference cells. Errors: "no frame band: ..." when the image is too small,
// the reference cells lack contrast or the check count does not match.
base::Result<BandValue> DecodeFrameBand(const uint8_t* rgb, int width, int height, int stride);

}  // namespace stewdesk::kvsim
