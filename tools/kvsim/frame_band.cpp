/*
 * Turns a frame number, car index and camera group into a row of 48 black or white cells, paints
 * that row into an RGB image, and reads it back. Encoding, painting and decoding share the same
 * cell ranges and edge arithmetic, so a change to either must suit both directions. Decoding first
 * learns what white and black look like from cells 0 and 1, then thresholds the row and compares
 * the stored count of ones before it returns a value.
 */
#include "tools/kvsim/frame_band.h"

#include <algorithm>
#include <string>

namespace stewdesk::kvsim {
namespace {

constexpr int kFrameFirst = 2, kFrameBits = 24;
constexpr int kCarFirst = 26, kCarBits = 8;
constexpr int kGroupFirst = 34, kGroupBits = 8;
constexpr int kCheckFirst = 42, kCheckBits = 6;

// Most significant bit first: v = 6 in 3 bits sets cells first and first + 1 and clears first + 2.
// Bits of v above the field are dropped.
void putBits(std::array<bool, kBandCells>& cells, int first, int bits, uint64_t v) {
  for (int i = 0; i < bits; ++i) cells[static_cast<size_t>(first + i)] = (v >> (bits - 1 - i)) & 1;
}

uint64_t getBits(const std::array<bool, kBandCells>& cells, int first, int bits) {
  uint64_t v = 0;
  for (int i = 0; i < bits; ++i) v = v << 1 | (cells[static_cast<size_t>(first + i)] ? 1 : 0);
  return v;
}

// Covers cells 2..41 and leaves the check cells out, so encoder and decoder count the same range.
// The count is at most 40, which fits in the 6 check bits.
int countOnes(const std::array<bool, kBandCells>& cells) {
  return static_cast<int>(std::count(cells.begin() + kFrameFirst, cells.begin() + kCheckFirst, true));
}

}  // namespace

int BandCellLeft(int i, int width) { return static_cast<int>(int64_t{i} * width / kBandCells); }
int BandCellHeight(int width) { return std::max(8, width / kBandCells); }

std::array<bool, kBandCells> EncodeFrameBand(const BandValue& v) {
  std::array<bool, kBandCells> cells{};
  cells[0] = true;
  cells[1] = false;
  putBits(cells, kFrameFirst, kFrameBits, static_cast<uint64_t>(v.frame) & 0xFFFFFF);
  putBits(cells, kCarFirst, kCarBits, static_cast<uint64_t>(v.carIdx) & 0xFF);
  putBits(cells, kGroupFirst, kGroupBits, static_cast<uint64_t>(v.camGroup) & 0xFF);
  // Must come after the three fields are written, because it counts their cells.
  putBits(cells, kCheckFirst, kCheckBits, static_cast<uint64_t>(countOnes(cells)));
  return cells;
}

void RenderFrameBand(uint8_t* rgb, int width, int height, int stride, const BandValue& v) {
  auto cells = EncodeFrameBand(v);
  int cellH = std::min(height, BandCellHeight(width));
  for (int i = 0; i < kBandCells; ++i) {
    uint8_t level = cells[static_cast<size_t>(i)] ? 255 : 0;
    for (int y = 0; y < cellH; ++y) {
      uint8_t* row = rgb + static_cast<size_t>(y) * static_cast<size_t>(stride);
      for (int x = BandCellLeft(i, width); x < BandCellLeft(i + 1, width); ++x) {
        std::fill_n(row + static_cast<size_t>(x) * 3, 3, level);
      }
    }
  }
}

base::Result<BandValue> DecodeFrameBand(const uint8_t* rgb, int width, int height, int stride) {
  // A width of 96 gives each cell at least 2 pixels, so none is empty.
  if (rgb == nullptr || width < kBandCells * 2 || height < 4 || stride < width * 3) {
    return base::Fail("no frame band: image too small");
  }
  int cellH = std::min(height, BandCellHeight(width));
  // Mean brightness over the middle half of cell i.
  auto level = [&](int i) {
    int x0 = BandCellLeft(i, width), x1 = BandCellLeft(i + 1, width);
    int w = x1 - x0;
    // Skips a quarter on each side, where scaling blends neighbours: a 10-pixel cell is sampled at
    // offsets 2..7. The max keeps at least one column.
    int sx0 = x0 + w / 4, sx1 = std::max(sx0 + 1, x1 - w / 4);
    int sy0 = cellH / 4, sy1 = std::max(sy0 + 1, cellH - cellH / 4);
    int64_t sum = 0, n = 0;
    for (int y = sy0; y < sy1; ++y) {
      const uint8_t* row = rgb + static_cast<size_t>(y) * static_cast<size_t>(stride);
      for (int x = sx0; x < sx1; ++x) {
        const uint8_t* px = row + static_cast<size_t>(x) * 3;
        sum += px[0] + px[1] + px[2];
        n += 3;
      }
    }
    return n ? static_cast<double>(sum) / static_cast<double>(n) : 0.0;
  };
  double white = level(0), black = level(1);
  if (white - black < 64) return base::Fail("no frame band: reference cells lack contrast");
  double threshold = (white + black) / 2;
  std::array<bool, kBandCells> cells{};
  for (int i = 0; i < kBandCells; ++i) cells[static_cast<size_t>(i)] = level(i) > threshold;
  int check = static_cast<int>(getBits(cells, kCheckFirst, kCheckBits));
  int ones = countOnes(cells);
  if (check != ones) {
    return base::Fail("no frame band: check count " + std::to_string(check) + " does not match " +
                      std::to_string(ones));
  }
  BandValue v;
  v.frame = static_cast<int64_t>(getBits(cells, kFrameFirst, kFrameBits));
  v.carIdx = static_cast<int>(getBits(cells, kCarFirst, kCarBits));
  v.camGroup = static_cast<int>(getBits(cells, kGroupFirst, kGroupBits));
  return v;
}

}  // namespace stewdesk::kvsim
