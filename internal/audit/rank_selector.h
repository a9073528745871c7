// The value at one rank of a large collection of non-negative numbers, and
// its largest value, found in a few passes over the values without holding
// them. The IEEE-754 bit patterns of non-negative doubles sort like the
// numbers, so each pass counts the values by the next 16 bits of their
// pattern among those that share the bits already settled, until few
// enough remain to be kept and selected. The result is exactly the element
// that sorting all the values would put at that rank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace stewdesk::audit {

class RankSelector {
 public:
  // What one thread gathers during a pass.
  struct Pass {
    std::vector<uint32_t> counts;  // by the next 16 bits
    std::vector<double> kept;      // the last pass: the candidates
    size_t n = 0;
    double max = 0;
  };

  // rankOf(n) gives the wanted position in the ascending order of n values
  // (n >= 1).
  explicit RankSelector(size_t (*rankOf)(size_t n)) : rankOf_(rankOf) {}

  bool Done() const { return phase_ == kDone; }
  Pass NewPass() const;
  // Adds one value (>= 0) of the current pass.
  void Add(Pass& p, double v) const {
    const uint64_t bits = bitsOf(v);
    switch (phase_) {
      case kFirst:
        ++p.n;
        if (v > p.max) p.max = v;
        ++p.counts[bits >> 48];
        break;
      case kNarrow:
        if ((bits >> (64 - settled_)) == prefix_) ++p.counts[(bits >> (48 - settled_)) & 0xFFFF];
        break;
      case kKeep:
        if ((bits >> (64 - settled_)) == prefix_) p.kept.push_back(v);
        break;
      case kDone:
        break;
    }
  }
  // Ends a pass with what every thread gathered.
  void Finish(std::vector<Pass>& passes);

  // With no values at all, both are 0.
  double Value() const { return value_; }
  double Max() const { return max_; }

 private:
  enum Phase { kFirst, kNarrow, kKeep, kDone };
  static uint64_t bitsOf(double v);
  void settle(const std::vector<uint32_t>& counts);

  size_t (*rankOf_)(size_t);
  Phase phase_ = kFirst;
  uint64_t prefix_ = 0;  // the settled top bits of the wanted value
  int settled_ = 0;      // how many
  size_t rank_ = 0;      // the wanted position among the values with that prefix
  size_t n_ = 0;         // values in all
  size_t left_ = 0;      // values with that prefix
  double value_ = 0;
  double max_ = 0;
};

}  // namespace stewdesk::audit
