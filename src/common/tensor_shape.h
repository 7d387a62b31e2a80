// The model's input tensor: three planes (R, G, B) of 224 rows of 224 float32
// values, each channel normalised with the ImageNet statistics. The shape the
// model is given is 1 x kTensorChannels x kTensorSide x kTensorSide.
#pragma once

#include <cstddef>

namespace photo_scorer {

inline constexpr std::size_t kTensorSide = 224;
inline constexpr std::size_t kTensorChannels = 3;
inline constexpr std::size_t kTensorPlane = kTensorSide * kTensorSide;      // 50176
inline constexpr std::size_t kTensorSize = kTensorChannels * kTensorPlane;  // 150528

// The ImageNet channel statistics, R, G, B, as the nearest float32 values: a
// channel byte v becomes ((v / 255) - mean) / deviation.
inline constexpr float kChannelMean[kTensorChannels] = {0.485f, 0.456f, 0.406f};
inline constexpr float kChannelDeviation[kTensorChannels] = {0.229f, 0.224f, 0.225f};

}  // namespace photo_scorer
