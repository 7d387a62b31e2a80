// The cache path with its connection options, as given to --cache.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cache/cache_harness.h"

namespace photo_scorer {

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  (void)parseDataSourceName(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

}  // namespace photo_scorer

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return photo_scorer::fuzzOneInput(data, size);
}
