/*
 * Turns the text of the --stars option into four thresholds, and a score into 1 to 5 stars by
 * counting the thresholds it reaches.
 */
#include <charconv>
#include <cmath>
#include <cstddef>

#include "metadata/metadata.h"

namespace photo_scorer {

Result<StarThresholds> parseStarThresholds(const std::string& text) {
  auto wrong = [&text](const std::string& why) {
    return fail("--stars wants four increasing scores T1,T2,T3,T4 (" + why + "), not '" + text +
                "'");
  };
  StarThresholds thresholds;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < thresholds.lowest.size(); ++i) {
    if (i > 0) {
      if (at == end || *at != ',') return wrong("four numbers separated by commas");
      ++at;
    }
    double value = 0;
    auto [next, ec] = std::from_chars(at, end, value);
    // from_chars skips no leading space, so "4, 5" is refused, but it does accept "inf" and "nan",
    // which isfinite then turns away.
    if (ec != std::errc() || !std::isfinite(value))
      return wrong("four numbers separated by commas");
    if (i > 0 && value <= thresholds.lowest[i - 1]) return wrong("each above the one before");
    thresholds.lowest[i] = value;
    at = next;
  }
  // Anything after the fourth number is an error, such as ",8" or "x".
  if (at != end) return wrong("four numbers separated by commas");
  return thresholds;
}

// With thresholds 4, 5, 6 and 7, a score of 6.2 reaches three and gets 1 + 3 = 4 stars.
int starsFor(double score, const StarThresholds& thresholds) {
  int stars = 1;
  for (double lowest : thresholds.lowest) {
    if (score >= lowest) ++stars;
  }
  return stars;
}

}  // namespace photo_scorer
