#include "resample/resample.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "jpeg/jpeg.h"
#include "resample/grid_side.h"
#include "resample/vertical_pass.h"
#include "support/jpeg_test_files.h"

namespace photo_scorer {

namespace {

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
  if (!processorRuns(GetParam())) GTEST_SKIP() << "this processor lacks the instructions";
  for (const char* file : {"gray.jpg", "ycc444.jpg", "ycc420.jpg", "ycc411.jpg", "ycc410.jpg",
                           "rgb.jpg", "rgb_420.jpg", "cmyk.jpg", "ycck.jpg", "large_420.jpg",
                           "small_420.jpg", "ycc420_1x1.jpg"}) {
    EXPECT_EQ(destinationOf(file, GetParam()), destinationOf(file, VectorInstructions::kPortable))
        << file;
  }
}

struct FinishedRow {
  std::vector<std::uint64_t> sumBits;
  std::array<std::uint8_t, kTensorSide * 4> pixels;
};

// Two rows added into fresh sums, then finished: colours above and below alpha,
// sums that clamp at either end and sums on the halves where rounding turns.
FinishedRow finishedRow(const VerticalPass& pass) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> spread(-0.1, 1.2);
  std::vector<double> first(3 * kSide), second(3 * kSide), alpha(kSide);
  for (double& value : first) value = spread(random);
  for (double& value : second) value = spread(random);
  for (double& value : alpha) value = spread(random) + 0.1;
  for (int x = 0; x < kSide; x += 16) second[x] = (x / 16 * 256 + 127.5) / 65535;
  std::vector<double> sums(3 * kSide, -1.0);
  pass.addWeighted(sums.data(), first.data(), 0.375, true, sums.size());
  pass.addWeighted(sums.data(), second.data(), 0.625, false, sums.size());
  const double* colours[3] = {&sums[0], &sums[kSide], &sums[2 * kSide]};
  FinishedRow row;
  pass.finishRow(colours, alpha.data(), 1.0 / 1.0000001, row.pixels.data());
  for (double sum : sums) row.sumBits.push_back(std::bit_cast<std::uint64_t>(sum));
  return row;
}

// The vertical steps alone, on sums that photos rarely reach.
TEST_P(VectorBuildTest, VerticalStepsGiveThePortableBits) {
  if (!processorRuns(GetParam())) GTEST_SKIP() << "this processor lacks the instructions";
  const FinishedRow portable = finishedRow(verticalPassFor(VectorInstructions::kPortable));
  const FinishedRow build = finishedRow(verticalPassFor(GetParam()));
  EXPECT_EQ(build.sumBits, portable.sumBits);
  EXPECT_EQ(build.pixels, portable.pixels);
}

INSTANTIATE_TEST_SUITE_P(Builds, VectorBuildTest,
                         testing::Values(VectorInstructions::kAvx2, VectorInstructions::kAvx512),
                         [](const testing::TestParamInfo<VectorInstructions>& info) {
                           return std::string(info.param == VectorInstructions::kAvx2 ? "Avx2"
                                                                                      : "Avx512");
                         });

}  // namespace

}  // namespace photo_scorer
