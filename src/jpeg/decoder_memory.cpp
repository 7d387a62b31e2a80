/*
 * Adds up, component by component, the bytes that decoding a frame needs: coefficients if all are
 * kept, one band of samples, and upright planes if held. Sizes follow from each component's
 * sampling factors relative to the frame's largest.
 */
#include "jpeg/decoder_memory.h"

#include <algorithm>

namespace photo_scorer {

namespace {

constexpr std::uint64_t kBlockSide = 8;
constexpr std::uint64_t kCoefficientBytes = 2;

// `divisor` must not be zero; the sampling maxima passed here start at 1.
std::uint64_t divideRoundingUp(std::uint64_t value, std::uint64_t divisor) {
  return (value + divisor - 1) / divisor;
}

std::uint64_t roundUp(std::uint64_t value, std::uint64_t multiple) {
  return divideRoundingUp(value, multiple) * multiple;
}

}  // namespace

std::uint64_t decoderMemoryBytes(const JpegFrame& frame, bool keepsEveryCoefficient,
                                 bool holdsUprightPlanes) {
  int maxH = 1, maxV = 1;
  for (int i = 0; i < frame.componentCount; ++i) {
    maxH = std::max(maxH, frame.components[i].h);
    maxV = std::max(maxV, frame.components[i].v);
  }
  std::uint64_t bytes = 0;
  for (int i = 0; i < frame.componentCount; ++i) {
    const JpegFrameComponent& c = frame.components[i];
    // The component's stored size in blocks, as the library counts it.
    const std::uint64_t blocksAcross =
        divideRoundingUp(std::uint64_t(frame.width) * c.h, std::uint64_t(maxH) * kBlockSide);
    // Widening before multiplying keeps large frames from overflowing int. For 17 x 9 with 2 x 2
    // luma and 1 x 1 chroma, luma gets 3 x 2 blocks and chroma 2 x 1.
    const std::uint64_t blocksDown =
        divideRoundingUp(std::uint64_t(frame.height) * c.v, std::uint64_t(maxV) * kBlockSide);
    if (keepsEveryCoefficient) {
      // In that example luma pads to 4 x 2 blocks, 1024 bytes.
      bytes += roundUp(blocksAcross, c.h) * roundUp(blocksDown, c.v) * kBlockSide * kBlockSide *
               kCoefficientBytes;
    }
    bytes += blocksAcross * kBlockSide * c.v * kBlockSide;  // one band of samples
    if (holdsUprightPlanes) {
      // Rounded to samples, not blocks: that chroma plane takes 9 x 5 bytes.
      bytes += divideRoundingUp(std::uint64_t(frame.width) * c.h, maxH) *
               divideRoundingUp(std::uint64_t(frame.height) * c.v, maxV);
    }
  }
  return bytes;
}

}  // namespace photo_scorer
