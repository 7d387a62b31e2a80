// The whole path of a photo's bytes to the model's input: marker walk with the Exif
// orientation, decoding, turning upright, resampling and normalisation. A photo that
// needs no turn takes the path it takes without the setting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scorer/scorer.h"

namespace photo_scorer {

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  Result<std::vector<float>> tensor = preprocessImage({data, size}, {.applyOrientation = true});
  if (tensor && tensor->size() != kTensorSize) std::abort();
  return 0;
}

}  // namespace photo_scorer

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return photo_scorer::fuzzOneInput(data, size);
}
