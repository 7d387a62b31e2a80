#include "jpeg/decoder_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "common/common.h"

namespace photo_scorer {

namespace {

struct MemoryCase {
  const char* name;
  JpegFrame frame;
  bool keepsEveryCoefficient;
  std::uint64_t bytes;
  bool refused;  // over the limit
  bool holdsUprightPlanes = false;
};

JpegFrame frame(int width, int height, int components, int lumaH = 1, int lumaV = 1) {
  JpegFrame f{width, height, components, {}};
  for (int i = 0; i < components; ++i) f.components[i] = {std::uint8_t(i + 1), 1, 1};
  f.components[0].h = lumaH;
  f.components[0].v = lumaV;
  return f;
}

class DecoderMemoryTest : public testing::TestWithParam<MemoryCase> {};

TEST_P(DecoderMemoryTest, IsEstimatedFromTheFrame) {
  const MemoryCase& c = GetParam();
  const std::uint64_t bytes =
      decoderMemoryBytes(c.frame, c.keepsEveryCoefficient, c.holdsUprightPlanes);
  EXPECT_EQ(bytes, c.bytes);
  EXPECT_EQ(bytes > kMaxDecoderMemoryBytes, c.refused);
}

// Each sum: blocks x 64 coefficients x 2 bytes per component when every coefficient
// is kept, plus one band of samples per component (its width in whole blocks, 8
// rows per vertical sampling factor), plus each plane's samples when the photo is
// turned upright.
INSTANTIATE_TEST_SUITE_P(
    Frames, DecoderMemoryTest,
    testing::Values(
        // 2048 x 2048 blocks of three components: 1.5 GiB, over the limit.
        MemoryCase{"Progressive16384NoSubsampling", frame(16384, 16384, 3), true,
                   3 * (2048ull * 2048 * 128 + 16384 * 8), true},
        // The same frame in one sequential scan holds its bands alone.
        MemoryCase{"OneScan16384NoSubsampling", frame(16384, 16384, 3), false, 3 * 16384 * 8,
                   false},
        // Halved chroma holds a quarter as many chroma blocks: under the limit.
        MemoryCase{"Progressive16384Chroma420", frame(16384, 16384, 3, 2, 2), true,
                   (2048ull * 2048 + 2 * 1024 * 1024) * 128 + 16384 * 16 + 2 * 8192 * 8, false},
        // Everyday photos stay far under it, 24 and 50 megapixels without subsampling;
        // 100-megapixel CMYK still fits.
        MemoryCase{"Progressive24MegapixelsNoSubsampling", frame(6000, 4000, 3), true,
                   3 * (750ull * 500 * 128 + 6000 * 8), false},
        MemoryCase{"Progressive50MegapixelsNoSubsampling", frame(8688, 5792, 3), true,
                   3 * (1086ull * 724 * 128 + 8688 * 8), false},
        MemoryCase{"Progressive100MegapixelsCmyk", frame(10000, 10000, 4), true,
                   4 * (1250ull * 1250 * 128 + 10000 * 8), false},
        // 17 x 9 at 4:2:0: luma is 3 x 2 blocks, padded to whole 2 x 2 MCUs as 4 x 2;
        // each chroma plane is 2 x 1 blocks.
        MemoryCase{"PaddedToWholeMcus", frame(17, 9, 3, 2, 2), true,
                   (8 + 2 * 2) * 128 + 24 * 16 + 2 * 16 * 8, false},
        // Turned upright, a 24-megapixel 4:2:0 photo adds its 36 MB of samples.
        MemoryCase{"UprightPlanes24MegapixelsChroma420", frame(6000, 4000, 3, 2, 2), true,
                   (750ull * 500 + 2 * 375 * 250) * 128 + 6000 * 16 + 2 * 3000 * 8 + 6000 * 4000 +
                       2 * 3000 * 2000,
                   false, true},
        // The progressive 16384 x 16384 4:2:0 frame fits as stored, but not with
        // its 384 MiB of samples on top.
        MemoryCase{"UprightPlanesProgressive16384Chroma420", frame(16384, 16384, 3, 2, 2), true,
                   (2048ull * 2048 + 2 * 1024 * 1024) * 128 + 16384 * 16 + 2 * 8192 * 8 +
                       16384ull * 16384 + 2 * 8192ull * 8192,
                   true, true},
        // Each plane at its own size, rounded up, not padded to whole blocks: 17 x 9
        // luma, 9 x 5 chroma.
        MemoryCase{"UprightPlanesOfAnOddSize", frame(17, 9, 3, 2, 2), false,
                   24 * 16 + 2 * 16 * 8 + 17 * 9 + 2 * 9 * 5, false, true}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return info.param.name; });

}  // namespace

}  // namespace photo_scorer
