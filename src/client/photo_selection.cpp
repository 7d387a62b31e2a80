/*
 * Filters a report's outcomes in one pass, moving those kept to the front and cutting off the
 * rest, so their order stays.
 */
#include "client/photo_selection.h"

namespace photo_scorer {

std::vector<PhotoOutcome> selectPhotos(std::vector<PhotoOutcome> ordered,
                                       const PhotoSelection& selection) {
  // Chosen in place: a large library's outcomes are never held twice.
  std::size_t kept = 0;
  // Counts scored photos only, apart from `kept`. With a top of 2, scores 8.5, 7, 7 and one
  // failure leave the first two and the failure.
  std::size_t scoredKept = 0;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    PhotoOutcome& outcome = ordered[i];
    if (outcome.score) {
      if (selection.minScore && *outcome.score < *selection.minScore) continue;
      if (selection.top && selection.topCountsGroups && !outcome.bestOfGroup) continue;
      if (selection.top && scoredKept >= *selection.top) continue;
      ++scoredKept;
    }
    // Skipped while nothing has been dropped yet, since an outcome must not be moved onto itself.
    if (kept != i) ordered[kept] = std::move(outcome);
    ++kept;
  }
  ordered.erase(ordered.begin() + static_cast<std::ptrdiff_t>(kept), ordered.end());
  return ordered;
}

}  // namespace photo_scorer
