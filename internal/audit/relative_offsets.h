// Fast relative lateral offsets for whole-replay passes: the baseline
// with its fallback to the neighbouring bins resolved once per bin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "internal/audit/decoded_replay.h"

namespace stewdesk::audit {

// Bins of binSize DLong units that cover the 24-bit DLong range, the size
// of the flat per-bin tables of the baseline and of RelativeOffsets.
// REQUIRES: binSize > 0.
inline size_t DenseDLongBins(int binSize) {
  return static_cast<size_t>(((int64_t{1} << 24) - 1) / binSize) + 1;
}

// dlong / binSize for binSize > 0; the division of decoded DLong values
// (24-bit, never negative) is done in 32 bits, several times faster in the
// audit's whole-replay passes.
inline int64_t DLongBin(int64_t dlong, int binSize) {
  if (dlong >= 0 && dlong <= UINT32_MAX) {
    return static_cast<uint32_t>(dlong) / static_cast<uint32_t>(binSize);
  }
  return dlong / binSize;
}

class RelativeOffsets {
 public:
  // REQUIRES: d outlives this object.
  explicit RelativeOffsets(const DecodedReplay& d);

  // Same result as RelativeDLat(d, dlong, dlat).
  std::optional<double> Of(int64_t dlong, double dlat) const {
    if (dlong >= 0 && d_.DLongBinSize > 0) {
      size_t bin = static_cast<size_t>(DLongBin(dlong, d_.DLongBinSize));
      if (bin < base_.size()) {
        if (!has_[bin]) return std::nullopt;
        return dlat - base_[bin];
      }
    }
    return RelativeDLat(d_, dlong, dlat);
  }

 private:
  const DecodedReplay& d_;
  std::vector<double> base_;  // per bin of the 24-bit DLong range
  std::vector<char> has_;
};

}  // namespace stewdesk::audit
