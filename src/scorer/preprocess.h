// preprocessImage: JPEG bytes in, the model's input tensor out.
//
// The photo is decoded at full resolution, resampled to 224 x 224 with a tent
// filter, normalised with the ImageNet channel statistics and laid out as three
// planes (R, G, B) of 224 rows of 224 float32 values. The arithmetic is fixed to the
// bit, because the tensor decides the score. Safe to call from any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"
#include "scorer/tensor_shape.h"

namespace photo_scorer {

// The 150528-value tensor, or the JPEG decoder's error unchanged.
Result<std::vector<float>> preprocessImage(std::span<const std::uint8_t> data);

}  // namespace photo_scorer
