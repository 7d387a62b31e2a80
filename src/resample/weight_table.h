// WeightTable: the tent-filter contributions of the source samples to each
// destination sample along one axis of the resampling.
//
// Built once per axis per photo; immutable afterwards, so it may be read from
// any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace photo_scorer {

class WeightTable {
 public:
  struct Tap {
    std::int32_t source;
    double weight;
  };

  WeightTable() = default;
  // The table for `destination` samples drawn from `source` samples (>= 1).
  WeightTable(int destination, int source);

  // The contributions to destination index d, in increasing source index.
  std::span<const Tap> taps(int d) const {
    return std::span<const Tap>(taps_).subspan(offsets_[d], offsets_[d + 1] - offsets_[d]);
  }
  // 1 / (sum of the weights of d's taps, added in list order).
  double inverseTotal(int d) const { return inverseTotal_[d]; }
  // inverseTotal(d) / 65535: brings a weighted sum of 16-bit values to the 0..1 scale.
  double scaledInverse(int d) const { return scaledInverse_[d]; }

 private:
  std::vector<Tap> taps_;
  std::vector<std::uint32_t> offsets_;
  std::vector<double> inverseTotal_;
  std::vector<double> scaledInverse_;
};

}  // namespace photo_scorer
