// Photos turned upright by their Exif orientation: the tensor is exactly the one
// made from the decoded planes turned upright first, each at its own resolution,
// and without the setting the orientation changes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "model/model.h"
#include "scorer/scorer.h"
#include "support/jpeg_test_files.h"
#include "support/ort_test_support.h"
#include "support/resampling_oracle.h"

namespace photo_scorer {

namespace {

constexpr ScorerSettings kUpright{.applyOrientation = true};

// Where the upright sample (x, y) of a plane comes from in the stored w x h plane,
// as Exif describes each orientation: by where the stored picture's first row and
// first column are seen.
std::pair<int, int> storedSample(int orientation, int x, int y, int w, int h) {
  switch (orientation) {
    case 2:  // first row at the top, first column on the right
      return {w - 1 - x, y};
    case 3:  // first row at the bottom, first column on the right
      return {w - 1 - x, h - 1 - y};
    case 4:  // first row at the bottom, first column on the left
      return {x, h - 1 - y};
    case 5:  // first row on the left, first column at the top
      return {y, x};
    case 6:  // first row on the right, first column at the top
      return {y, h - 1 - x};
    case 7:  // first row on the right, first column at the bottom
      return {w - 1 - y, h - 1 - x};
    case 8:  // first row on the left, first column at the bottom
      return {w - 1 - y, x};
    default:
      return {x, y};
  }
}

// Every plane turned as a picture of its own; the axes and ratios swap for 5 to 8.
Planes turnedUpright(const Planes& stored, int orientation) {
  const bool swaps = orientation >= 5;
  Planes upright;
  upright.layout = stored.layout;
  if (swaps) {
    std::swap(upright.layout.width, upright.layout.height);
    std::swap(upright.layout.horizontalRatio, upright.layout.verticalRatio);
  }
  for (int p = 0; p < planeCount(stored.layout.kind); ++p) {
    const int w = stored.widths[p];
    const int h = static_cast<int>(stored.samples[p].size()) / w;
    const int uprightWidth = swaps ? h : w, uprightHeight = swaps ? w : h;
    upright.widths[p] = uprightWidth;
    upright.samples[p].resize(stored.samples[p].size());
    for (int y = 0; y < uprightHeight; ++y) {
      for (int x = 0; x < uprightWidth; ++x) {
        const auto [sx, sy] = storedSample(orientation, x, y, w, h);
        upright.samples[p][std::size_t(y) * uprightWidth + x] =
            stored.samples[p][std::size_t(sy) * w + sx];
      }
    }
  }
  return upright;
}

std::vector<float> tensorOf(const std::vector<std::uint8_t>& jpeg, ScorerSettings settings) {
  const auto tensor = preprocessImage(jpeg, settings);
  EXPECT_TRUE(tensor) << tensor.error().message();
  return tensor ? *tensor : std::vector<float>(kTensorSize);
}

const char* const kBases[] = {"gray",
                              "ycc444",
                              "ycc422",
                              "ycc420",
                              "ycc440",
                              "ycc411",
                              "ycc410",
                              "rgb",
                              "cmyk",
                              "ycck",
                              "ycc420_progressive"};

std::string orientedFile(const std::string& base, int orientation) {
  return base + "_o" + std::to_string(orientation) + ".jpg";
}

class TurnedPhotoTest : public testing::TestWithParam<const char*> {};

// Every kind and chroma layout, in every orientation and both byte orders: the
// turned photo against the pixel-by-pixel resampling of planes turned here.
TEST_P(TurnedPhotoTest, IsTheResamplingOfItsPlanesTurnedUpright) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const std::string file = orientedFile(GetParam(), orientation);
    const auto jpeg = readOrientedJpeg(file);
    ASSERT_FALSE(jpeg.empty()) << file;
    SCOPED_TRACE(file);
    expectBitsEqual(tensorOf(jpeg, kUpright),
                    oracleTensor(turnedUpright(decodePlanes(jpeg), orientation)));
  }
}

// Without the setting every orientation gives the photo as stored.
TEST_P(TurnedPhotoTest, WithoutTheSettingIsThePhotoAsStored) {
  const auto asStored = tensorOf(readOrientedJpeg(orientedFile(GetParam(), 1)), {});
  for (int orientation = 2; orientation <= 8; ++orientation) {
    const std::string file = orientedFile(GetParam(), orientation);
    SCOPED_TRACE(file);
    expectBitsEqual(tensorOf(readOrientedJpeg(file), {}), asStored);
  }
}

INSTANTIATE_TEST_SUITE_P(Bases, TurnedPhotoTest, testing::ValuesIn(kBases),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// Pillow's own upright picture of each grey photo, made by the fixture script with
// its reading of the same Exif blocks.
Planes readPgm(const std::string& name) {
  std::ifstream in(std::string(FIXTURES_DIR) + "/oriented_jpegs/" + name, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  in.get();
  Planes planes;
  planes.layout.width = width;
  planes.layout.height = height;
  planes.widths[0] = width;
  planes.samples[0].resize(std::size_t(width) * height);
  in.read(reinterpret_cast<char*>(planes.samples[0].data()),
          static_cast<std::streamsize>(planes.samples[0].size()));
  EXPECT_EQ(magic, "P5") << name;
  return planes;
}

TEST(TurnedGrayPhotoTest, IsTheResamplingOfPillowsUprightPicture) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const std::string file = orientedFile("gray", orientation);
    SCOPED_TRACE(file);
    const Planes pillows = readPgm("gray_o" + std::to_string(orientation) + ".upright.pgm");
    ASSERT_EQ(pillows.layout.width, orientation >= 5 ? 29 : 45);
    expectBitsEqual(tensorOf(readOrientedJpeg(file), kUpright), oracleTensor(pillows));
  }
}

// A missing, malformed or out-of-range orientation, or orientation 1, turns
// nothing: the setting gives the tensor of the photo as stored.
TEST(UnturnedPhotoTest, NothingIsTurnedWithoutAValidOrientation) {
  for (const char* file :
       {"ycc420_o1.jpg", "broken_value_0.jpg", "broken_value_9.jpg", "broken_long_type.jpg",
        "broken_ifd_past_the_end.jpg", "broken_byte_order_mark.jpg", "broken_cut_in_ifd.jpg",
        "broken_not_exif.jpg"}) {
    SCOPED_TRACE(file);
    const auto jpeg = readOrientedJpeg(file);
    ASSERT_FALSE(jpeg.empty());
    expectBitsEqual(tensorOf(jpeg, kUpright), tensorOf(jpeg, {}));
  }
  // A photo without any Exif block.
  const auto plain = readJpegFixture("ycc420.jpg");
  expectBitsEqual(tensorOf(plain, kUpright), tensorOf(plain, {}));
}

// A photo turned after others, turned or not, of other sizes and kinds, or after a
// failure, comes out the same: the turned planes are the photo's own.
TEST(TurnedPhotoWorkspaceTest, EarlierPhotosLeaveNoTrace) {
  const auto jpeg = readOrientedJpeg("ycc411_o7.jpg");
  const auto alone = tensorOf(jpeg, kUpright);
  for (const char* before :
       {"ycc420_progressive_o6.jpg", "cmyk_o3.jpg", "gray_o8.jpg", "huge_progressive_o6.jpg"}) {
    (void)preprocessImage(readOrientedJpeg(before), kUpright);
    expectBitsEqual(tensorOf(jpeg, kUpright), alone);
  }
}

// The scorer preprocesses with its settings on its pool of threads.
TEST(ScorerOrientationTest, ScoresThePhotoAsItsSettingsTurnIt) {
  const auto jpeg = readOrientedJpeg("quadrants_o6.jpg");
  Result<ModelSession> session = ModelSession::open(sharedRuntime(), modelPath("first10"));
  ASSERT_TRUE(session);
  std::vector<float> uprightTensor = tensorOf(jpeg, kUpright);
  std::vector<float> storedTensor = tensorOf(jpeg, {});
  const Result<float> upright = session->run(uprightTensor);
  const Result<float> asStored = session->run(storedTensor);
  ASSERT_TRUE(upright && asStored);
  ASSERT_NE(*upright, *asStored);
  for (const ScorerSettings settings : {kUpright, ScorerSettings{}}) {
    Result<std::unique_ptr<Scorer>> scorer = NewScorer(ORT_LIBRARY, modelPath("first10"), settings);
    ASSERT_TRUE(scorer) << scorer.error().message();
    const Result<float> score = (*scorer)->Score(jpeg);
    ASSERT_TRUE(score) << score.error().message();
    EXPECT_EQ(*score, settings.applyOrientation ? *upright : *asStored);
    (*scorer)->Close();
  }
}

}  // namespace

}  // namespace photo_scorer
