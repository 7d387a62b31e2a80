/*
 * Checks that the resampler gives the same bytes with wider vector instructions as with the
 * portable ones. Each fixture goes through the whole chain twice, once per instruction set, and
 * the two destination buffers are compared in full. No expected pictures are stored, so the
 * portable result is the reference.
 */
#include "scorer/resampler.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "scorer/jpeg_decoder.h"
#include "scorer/jpeg_markers.h"
#include "scorer/jpeg_test_files.h"

namespace {

// The resampler is started with the scanned layout before the decoder feeds it, and finished once
// decoding has ended. A failed scan is recorded as a test failure and gives an empty vector.
std::vector<std::uint8_t> destinationOf(const char* file, VectorInstructions instructions) {
  const auto jpeg = readJpegFixture(file);
  const auto structure = scanJpegMarkers(jpeg);
  EXPECT_TRUE(structure) << file;
  if (!structure) return {};
  Resampler resampler;
  resampler.start(structure->layout, instructions);
  JpegDecoder decoder;
  EXPECT_TRUE(decoder.decode(jpeg, *structure, resampler)) << file;
  std::array<std::uint8_t, kDestinationBytes> destination;
  resampler.finish(destination);
  return {destination.begin(), destination.end()};
}

class VectorBuildTest : public testing::TestWithParam<VectorInstructions> {};

// Only the build for the widest vectors this processor has runs in the service;
// the others must give the same bits on the machines that pick them.
TEST_P(VectorBuildTest, GivesThePortableResult) {
  // Asked before the first call, since running an instruction the processor lacks would end the
  // whole test program.
  if (!processorRuns(GetParam())) GTEST_SKIP() << "this processor lacks the instructions";
  for (const char* file : {"gray.jpg", "ycc444.jpg", "ycc420.jpg", "ycc411.jpg", "ycc410.jpg",
                           "rgb.jpg", "rgb_420.jpg", "cmyk.jpg", "ycck.jpg", "large_420.jpg",
                           "small_420.jpg", "ycc420_1x1.jpg"}) {
    EXPECT_EQ(destinationOf(file, GetParam()), destinationOf(file, VectorInstructions::kPortable))
        << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, VectorBuildTest,
                         testing::Values(VectorInstructions::kAvx2, VectorInstructions::kAvx512),
                         [](const testing::TestParamInfo<VectorInstructions>& info) {
                           return std::string(info.param == VectorInstructions::kAvx2 ? "Avx2"
                                                                                      : "Avx512");
                         });

}  // namespace
