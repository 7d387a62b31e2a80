// Grouping the listed photos (--group): each scored photo gets its group and
// whether it is its group's best, and each group's photos are put together. A pure
// function, safe from any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "grouping/grouping.h"
#include "service_client/service_client.h"

namespace photo_scorer {

// `ordered` is in report order: the scored photos best first, then the failed ones;
// `scored[i]` is what groups its i-th scored photo. Gives the scored photos group
// by group, in the order of the groups' best photos, each group best first, then
// the failed photos as they were.
std::vector<PhotoOutcome> groupOutcomes(std::vector<PhotoOutcome> ordered,
                                        const std::vector<GroupedPhoto>& scored,
                                        std::int64_t windowNs);

}  // namespace photo_scorer
