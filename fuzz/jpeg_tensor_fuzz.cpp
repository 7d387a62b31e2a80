// The whole path of a photo's bytes to the model's input: marker walk with the Exif
// orientation, decoding, turning upright, resampling and normalisation. A photo that
// needs no turn takes the path it takes without the setting.
//
// Frames of more than kFuzzedFramePixels are skipped once their header is read, so
// that runs go to decoding and resampling paths rather than to filling large
// buffers: both run the same code for every block and row of a frame, so a large
// frame repeats what a small one already covers, and a few changed header bytes
// would otherwise make an input claim millions of pixels. Under the sanitizers a
// 12-megapixel photo takes over a second of processor time, a 512 x 512 one a few
// hundredths. Files that the marker walk refuses still go the whole way, which
// refuses them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "jpeg/jpeg.h"
#include "scorer/scorer.h"

namespace photo_scorer {

// 512 x 512 pixels: frames larger and smaller than the model's 224 x 224 on either
// side, long thin ones, every sampling ratio and every turn.
constexpr std::uint64_t kFuzzedFramePixels = 512 * 512;

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> jpeg(data, size);
  if (Result<JpegStructure> structure = scanJpegMarkers(jpeg, PhotoTurn::kUpright)) {
    const DecodedLayout& layout = structure->layout;
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height);
    if (pixels > kFuzzedFramePixels) return -1;  // kept out of the corpus
  }
  Result<std::vector<float>> tensor = preprocessImage(jpeg, {.applyOrientation = true});
  if (tensor && tensor->size() != kTensorSize) std::abort();
  return 0;
}

}  // namespace photo_scorer

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return photo_scorer::fuzzOneInput(data, size);
}
