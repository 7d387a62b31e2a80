/*
 * Resamples and reorients three-byte pixels by walking the target picture and looking up where
 * each target pixel comes from in the source. Shrinking averages a block of source pixels, turning
 * copies exactly one. Both return a plain copy when there is nothing to change, and both need
 * `pixels` to hold width * height * 3 bytes.
 */
#include "thumbnail/rgb_shrink.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "jpeg/jpeg.h"

namespace photo_scorer {

namespace {

// The source columns (or rows) that target column `i` of `target` covers in `source`.
std::pair<int, int> coveredSpan(int i, int target, int source) {
  // One span's end and the next one's start come from the same formula, so a shrink leaves no gap
  // or overlap: from 375 columns to 320, column 5 covers 5 up to but not including 7, and column 6
  // starts at 7.
  int first = static_cast<int>(static_cast<long long>(i) * source / target);
  int end = static_cast<int>(static_cast<long long>(i + 1) * source / target);
  // A span is never empty, so the mean is never divided by zero.
  return {first, std::max(end, first + 1)};
}

}  // namespace

RgbImage shrinkToLongSide(const RgbImage& image, int longSide) {
  int stored = std::max(image.width, image.height);
  if (stored <= longSide) return image;
  RgbImage small;
  auto scaled = [&](int side) {
    // Adding half of `stored` rounds to nearest: 375 x 250 at 320 gets the height (250 * 320 +
    // 187) / 375 = 213.
    return std::max(
        1, static_cast<int>((static_cast<long long>(side) * longSide + stored / 2) / stored));
  };
  small.width = scaled(image.width);
  small.height = scaled(image.height);
  small.pixels.resize(static_cast<std::size_t>(small.width) * small.height * 3);
  for (int y = 0; y < small.height; ++y) {
    auto [firstRow, endRow] = coveredSpan(y, small.height, image.height);
    for (int x = 0; x < small.width; ++x) {
      auto [firstColumn, endColumn] = coveredSpan(x, small.width, image.width);
      std::uint32_t sum[3] = {0, 0, 0};
      for (int row = firstRow; row < endRow; ++row) {
        const std::uint8_t* pixel =
            &image.pixels[(static_cast<std::size_t>(row) * image.width + firstColumn) * 3];
        for (int column = firstColumn; column < endColumn; ++column, pixel += 3) {
          sum[0] += pixel[0];
          sum[1] += pixel[1];
          sum[2] += pixel[2];
        }
      }
      std::uint32_t count =
          static_cast<std::uint32_t>((endRow - firstRow) * (endColumn - firstColumn));
      std::uint8_t* out = &small.pixels[(static_cast<std::size_t>(y) * small.width + x) * 3];
      // Rounded to nearest as well: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3.
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return small;
}

RgbImage turnUpright(const RgbImage& image, int orientation) {
  PlaneTurn turn = planeTurnOf(orientation);
  if (!turn.swapsAxes && !turn.mirrorsColumns && !turn.mirrorsRows) return image;
  RgbImage upright;
  upright.width = turn.swapsAxes ? image.height : image.width;
  upright.height = turn.swapsAxes ? image.width : image.height;
  upright.pixels.resize(image.pixels.size());
  for (int y = 0; y < upright.height; ++y) {
    for (int x = 0; x < upright.width; ++x) {
      // `a` and `b` are the stored column and row. The swap comes first because the mirrors count
      // from the stored width and height: with swapped axes and mirrored columns in a picture 10
      // wide, target x = 5, y = 2 reads column 10 - 1 - 2 = 7 of row 5.
      int a = turn.swapsAxes ? y : x;
      int b = turn.swapsAxes ? x : y;
      if (turn.mirrorsColumns) a = image.width - 1 - a;
      if (turn.mirrorsRows) b = image.height - 1 - b;
      const std::uint8_t* from = &image.pixels[(static_cast<std::size_t>(b) * image.width + a) * 3];
      std::uint8_t* to = &upright.pixels[(static_cast<std::size_t>(y) * upright.width + x) * 3];
      std::copy(from, from + 3, to);
    }
  }
  return upright;
}

}  // namespace photo_scorer
