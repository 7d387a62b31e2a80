#include "client/photo_selection.h"

namespace photo_scorer {

std::vector<PhotoOutcome> selectPhotos(std::vector<PhotoOutcome> ordered,
                                       const PhotoSelection& selection) {
  std::vector<PhotoOutcome> kept;
  std::size_t scoredKept = 0;
  for (PhotoOutcome& outcome : ordered) {
    if (outcome.score) {
      if (selection.minScore && *outcome.score < *selection.minScore) continue;
      if (selection.top && selection.topCountsGroups && !outcome.bestOfGroup) continue;
      if (selection.top && scoredKept >= *selection.top) continue;
      ++scoredKept;
    }
    kept.push_back(std::move(outcome));
  }
  return kept;
}

}  // namespace photo_scorer
