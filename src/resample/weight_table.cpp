/*
 * Computes, for each destination sample, which source samples a tent centred on it covers and how
 * strongly. The taps of all destinations lie in one array, cut up by offsets_, so destinations
 * must be filled in increasing order.
 */
#include "resample/weight_table.h"

#include <cmath>

namespace photo_scorer {

WeightTable::WeightTable(int destination, int source)
    : offsets_(destination + 1), inverseTotal_(destination), scaledInverse_(destination) {
  const double scale = static_cast<double>(source) / destination;
  double halfWidth = 1.0;
  double argumentFactor = 1.0;
  if (scale > 1) {
    // Shrinking: widen the tent so that every source sample is covered.
    halfWidth = scale;
    argumentFactor = 1 / scale;
  }
  for (int d = 0; d < destination; ++d) {
    // Sample centres sit at half-integers. Going from 448 to 224, d = 1 has its centre at 2.5 and
    // takes samples 1 to 4 with weights 0.25, 0.75, 0.75, 0.25.
    const double centre = (d + 0.5) * scale - 0.5;
    std::int32_t lo = static_cast<std::int32_t>(std::floor(centre - halfWidth));
    if (lo < 0) lo = 0;
    std::int32_t hi = static_cast<std::int32_t>(std::ceil(centre + halfWidth));
    if (hi > source) hi = source > lo ? source : lo;
    double total = 0;
    for (std::int32_t s = lo; s < hi; ++s) {
      const double t = std::abs((centre - s) * argumentFactor);
      if (t >= 1.0) continue;
      const double weight = 1 - t;
      if (weight == 0) continue;
      taps_.push_back({s, weight});
      total += weight;
    }
    offsets_[d + 1] = static_cast<std::uint32_t>(taps_.size());
    inverseTotal_[d] = 1 / total;
    scaledInverse_[d] = inverseTotal_[d] / 65535;
  }
}

}  // namespace photo_scorer
