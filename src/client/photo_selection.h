// Choosing which outcomes a report lists: a lowest score, the best N.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "service_client/service_client.h"

namespace photo_scorer {

struct PhotoSelection {
  std::optional<float> minScore;
  std::optional<std::size_t> top;
  // With groups (--group), `top` counts groups: the best photos of the `top` best
  // groups are kept, and the other photos of every group are left out.
  bool topCountsGroups = false;
};

// The outcomes of `ordered` (in report order) that `selection` keeps: the scored
// photos at or above minScore, at most `top` of them, best first; then every failed
// photo, so that a failure is never hidden by a choice of the best.
std::vector<PhotoOutcome> selectPhotos(std::vector<PhotoOutcome> ordered,
                                       const PhotoSelection& selection);

}  // namespace photo_scorer
