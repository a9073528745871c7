#include "internal/audit/rank_selector.h"

#include <algorithm>
#include <bit>

namespace stewdesk::audit {
namespace {

// Candidates few enough to keep in the last pass: up to this many, or up
// to one in kKeepShare of all values (a byte per value at most, little
// beside the 32-byte car records they come from). Values crowded into a
// narrow range then take two passes instead of three.
constexpr size_t kKeepAtMost = size_t{1} << 16;
constexpr size_t kKeepShare = 8;
constexpr size_t kBuckets = size_t{1} << 16;

}  // namespace

uint64_t RankSelector::bitsOf(double v) { return std::bit_cast<uint64_t>(v); }

RankSelector::Pass RankSelector::NewPass() const {
  Pass p;
  if (phase_ == kFirst || phase_ == kNarrow) p.counts.assign(kBuckets, 0);
  return p;
}

void RankSelector::settle(const std::vector<uint32_t>& counts) {
  size_t below = 0;
  size_t b = 0;
  while (below + counts[b] <= rank_) below += counts[b++];
  prefix_ = (prefix_ << 16) | b;
  settled_ += 16;
  rank_ -= below;
  left_ = counts[b];
  if (settled_ == 64) {
    // Every remaining value has this very bit pattern.
    value_ = std::bit_cast<double>(prefix_);
    phase_ = kDone;
  } else {
    phase_ = left_ <= std::max(kKeepAtMost, n_ / kKeepShare) ? kKeep : kNarrow;
  }
}

void RankSelector::Finish(std::vector<Pass>& passes) {
  if (phase_ == kDone) return;
  if (phase_ == kKeep) {
    std::vector<double> all;
    all.reserve(left_);
    for (auto& p : passes) {
      all.insert(all.end(), p.kept.begin(), p.kept.end());
      std::vector<double>().swap(p.kept);
    }
    auto at = all.begin() + static_cast<std::ptrdiff_t>(rank_);
    std::nth_element(all.begin(), at, all.end());
    value_ = *at;
    phase_ = kDone;
    return;
  }
  std::vector<uint32_t> counts(kBuckets, 0);
  size_t n = 0;
  for (auto& p : passes) {
    for (size_t b = 0; b < kBuckets; ++b) counts[b] += p.counts[b];
    n += p.n;
    max_ = std::max(max_, p.max);
  }
  if (phase_ == kFirst) {
    if (n == 0) {
      phase_ = kDone;  // value and maximum stay 0
      return;
    }
    n_ = n;
    rank_ = rankOf_(n);
  }
  settle(counts);
}

}  // namespace stewdesk::audit
