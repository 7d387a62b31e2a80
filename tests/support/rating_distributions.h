// Output distributions of a rating model and their mean ratings, shared by the
// tests of meanScore and of the model run.
#pragma once

#include <vector>

namespace photo_scorer {

struct RatingDistribution {
  const char* name;
  std::vector<float> values;
  float mean;
};

inline const std::vector<RatingDistribution>& ratingDistributions() {
  static const std::vector<RatingDistribution> distributions = {
      {"uniform", std::vector<float>(10, 0.1f), 5.5f},
      {"all_on_last", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 10.0f},
      {"all_on_first", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1.0f},
      {"not_normalised", std::vector<float>(10, 1.0f), 55.0f},
      {"three_ratings", {0.2f, 0.3f, 0.5f}, 2.3f},
      {"negative_not_clamped", {-1.0f, 0.0f, -2.0f}, -7.0f},
      {"no_values", {}, 0.0f},
  };
  return distributions;
}

}  // namespace photo_scorer
