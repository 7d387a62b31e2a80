// PreprocessWorkspace: the working memory behind preprocessImage, the decoder's
// and the resampler's buffers, kept from one photo to the next so that a large
// photo does not pay for fresh pages every time. It keeps memory, never results:
// each run starts from the photo's bytes alone.
//
// preprocessImage keeps one per thread. Not safe for concurrent use.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/common.h"
#include "jpeg/jpeg.h"
#include "resample/resample.h"

namespace photo_scorer {

class PreprocessWorkspace {
 public:
  Result<std::vector<float>> run(std::span<const std::uint8_t> data,
                                 PhotoTurn turn = PhotoTurn::kAsStored);

 private:
  JpegDecoder decoder_;
  Resampler resampler_;
  std::array<std::uint8_t, kDestinationBytes> destination_;
};

}  // namespace photo_scorer
