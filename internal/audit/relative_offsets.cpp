#include "internal/audit/relative_offsets.h"

namespace stewdesk::audit {

RelativeOffsets::RelativeOffsets(const DecodedReplay& d) : d_(d) {
  if (d.DLongBinSize <= 0 || d.DLatBaseline.empty()) return;  // Of() then answers none
  const size_t bins = DenseDLongBins(d.DLongBinSize);
  base_.assign(bins, 0);
  has_.assign(bins, 0);
  for (size_t b = 0; b < bins; ++b) {
    // DLat 0 at the bin's start stands for any car of the bin.
    if (auto r = RelativeDLat(d, static_cast<int64_t>(b) * d.DLongBinSize, 0.0)) {
      base_[b] = -*r;
      has_[b] = 1;
    }
  }
}

}  // namespace stewdesk::audit
