#include "client/grouped_outcomes.h"

#include <algorithm>

namespace photo_scorer {

std::vector<PhotoOutcome> groupOutcomes(std::vector<PhotoOutcome> ordered,
                                        const std::vector<GroupedPhoto>& scored,
                                        std::int64_t windowNs) {
  PhotoGroups groups = groupPhotos(scored, windowNs);
  for (std::size_t i = 0; i < scored.size(); ++i) {
    ordered[i].group = groups.groupOf[i];
    ordered[i].bestOfGroup = groups.best[i];
  }
  // Within a group the photos keep their report order, so its best comes first.
  std::stable_sort(
      ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(scored.size()),
      [](const PhotoOutcome& a, const PhotoOutcome& b) { return *a.group < *b.group; });
  return ordered;
}

}  // namespace photo_scorer
