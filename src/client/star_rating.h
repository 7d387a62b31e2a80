// Turning a score into the 1 to 5 stars that photo catalogues show.
#pragma once

#include <array>
#include <string>

#include "common/common.h"

namespace photo_scorer {

// The lowest score of 2, 3, 4 and 5 stars, strictly increasing; anything below the
// first is 1 star.
struct StarThresholds {
  std::array<double, 4> lowest{};
  bool operator==(const StarThresholds&) const = default;
};

// For the ten-rating NIMA scale, whose scores gather between 4 and 7: below 4 is one
// star, 7 and above five.
inline constexpr StarThresholds kDefaultStarThresholds{{4.0, 5.0, 6.0, 7.0}};

// Parses "T1,T2,T3,T4". The error's text is one line for the user.
Result<StarThresholds> parseStarThresholds(const std::string& text);

// 1 to 5.
int starsFor(double score, const StarThresholds& thresholds);

}  // namespace photo_scorer
