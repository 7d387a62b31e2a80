/*
 * Runs preprocessImage on stored JPEG photos and compares each tensor with a stored one as raw
 * 32-bit patterns, counting the differences so that one failure reports their number and the first
 * place.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scorer/scorer.h"

namespace photo_scorer {

namespace {

// A file that cannot be opened gives an empty vector, which the test's size assertions turn into a
// failure.
std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ReferenceTensorTest : public testing::TestWithParam<const char*> {};

// Tensors that an independent implementation of the same preprocessing produced from
// photos every correct decoder decodes alike: any difference is ours.
TEST_P(ReferenceTensorTest, MatchesBitForBit) {
  const std::string stem = std::string(REFERENCE_DIR) + "/" + GetParam();
  const std::vector<std::uint8_t> jpeg = readFile(stem + ".jpg");
  const std::vector<std::uint8_t> expectedBytes = readFile(stem + ".f32");
  ASSERT_FALSE(jpeg.empty());
  // 150528 floats make 602112 bytes; an exact match keeps the copies in the loop within the
  // buffer.
  ASSERT_EQ(expectedBytes.size(), kTensorSize * sizeof(float));

  Result<std::vector<float>> tensor = preprocessImage(jpeg);
  ASSERT_TRUE(tensor) << tensor.error().message();
  ASSERT_EQ(tensor->size(), kTensorSize);
  std::size_t mismatches = 0;
  std::size_t first = kTensorSize;
  for (std::size_t i = 0; i < kTensorSize; ++i) {
    // Compared as integers because float equality would accept 0.0 for -0.0.
    std::uint32_t expected, actual;
    std::memcpy(&expected, &expectedBytes[i * 4], 4);  // little-endian, as written
    std::memcpy(&actual, &(*tensor)[i], 4);
    // The count goes up only on a difference, so `first` is set once.
    if (expected != actual && mismatches++ == 0) first = i;
  }
  EXPECT_EQ(mismatches, 0u) << "first difference at index " << first;
}

// Each name is both the file stem and the test's suffix, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Reference, ReferenceTensorTest,
                         testing::Values("gray_333x517", "ycc420_600x400", "ycc444_601x399",
                                         "ycc422_225x223", "ycc411_333x517", "rgb_600x400",
                                         "cmyk_600x400"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace

}  // namespace photo_scorer
