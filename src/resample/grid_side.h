// The side of the destination grid, the model's input side, as the passes and the
// resampler count their columns and rows.
#pragma once

#include "common/common.h"

namespace photo_scorer {

inline constexpr int kSide = static_cast<int>(kTensorSide);

}  // namespace photo_scorer
