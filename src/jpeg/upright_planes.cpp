#include "jpeg/upright_planes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace photo_scorer {

namespace {

int divideRoundingUp(int value, int divisor) { return (value + divisor - 1) / divisor; }

// Eight samples as one word, the first in the lowest byte, on any processor.
std::uint64_t loadWord(const std::uint8_t* samples) {
  std::uint64_t word;
  std::memcpy(&word, samples, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
  return word;
}

void storeWord(std::uint64_t word, std::uint8_t* samples) {
  if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
  std::memcpy(samples, &word, sizeof word);
}

// One round of transposeBytes: the blocks of `Shift` bits off the diagonal of each
// pair of words `Shift` / 8 apart trade places.
template <int Shift, std::uint64_t Mask>
void swapBlocks(std::uint64_t words[8]) {
  constexpr int kStep = Shift / 8;
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) {
    if (j & kStep) continue;
    const std::uint64_t swapped = ((words[j] >> Shift) ^ words[j + kStep]) & Mask;
    words[j + kStep] ^= swapped;
    words[j] ^= swapped << Shift;
  }
}

// Byte k of words[j] trades places with byte j of words[k]: an 8 x 8 transpose in
// three rounds, on blocks of 1, 2 and 4 bytes.
void transposeBytes(std::uint64_t words[8]) {
  swapBlocks<8, 0x00FF00FF00FF00FFu>(words);
  swapBlocks<16, 0x0000FFFF0000FFFFu>(words);
  swapBlocks<32, 0x00000000FFFFFFFFu>(words);
}

}  // namespace

PlaneTurn planeTurnOf(int orientation) {
  switch (orientation) {
    case 2:  // mirrored left to right
      return {false, true, false};
    case 3:  // turned half a turn
      return {false, true, true};
    case 4:  // mirrored top to bottom
      return {false, false, true};
    case 5:  // mirrored along the main diagonal
      return {true, false, false};
    case 6:  // a quarter turn clockwise makes it upright
      return {true, false, true};
    case 7:  // mirrored along the other diagonal
      return {true, true, true};
    case 8:  // a quarter turn anticlockwise makes it upright
      return {true, true, false};
    default:
      return {};
  }
}

DecodedLayout uprightLayout(const DecodedLayout& stored, int orientation) {
  DecodedLayout upright = stored;
  if (planeTurnOf(orientation).swapsAxes) {
    std::swap(upright.width, upright.height);
    std::swap(upright.horizontalRatio, upright.verticalRatio);
  }
  return upright;
}

UprightPlanes::UprightPlanes(const DecodedLayout& upright, int orientation)
    : upright_(upright), turn_(planeTurnOf(orientation)), planeCount_(planeCount(upright.kind)) {
  for (int p = 0; p < planeCount_; ++p) {
    Plane& plane = planes_[p];
    plane.width = divideRoundingUp(upright.width, upright.horizontalRatio[p]);
    plane.height = divideRoundingUp(upright.height, upright.verticalRatio[p]);
    plane.storedWidth = turn_.swapsAxes ? plane.height : plane.width;
    plane.storedHeight = turn_.swapsAxes ? plane.width : plane.height;
    plane.storedVerticalRatio =
        turn_.swapsAxes ? upright.horizontalRatio[p] : upright.verticalRatio[p];
    // Every sample is written before it is read: the stored samples fill the plane.
    plane.samples =
        std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(plane.width) * plane.height);
    plane.rows.resize(plane.height);
    for (int r = 0; r < plane.height; ++r) {
      plane.rows[r] = plane.samples.get() + std::size_t(r) * plane.width;
    }
  }
}

void UprightPlanes::consumeBand(const SampleBand& band) {
  for (int p = 0; p < planeCount_; ++p) {
    Plane& plane = planes_[p];
    // The band starts on a multiple of the plane's vertical ratio.
    const int firstRow = band.firstRow / plane.storedVerticalRatio;
    const int endRow = std::min(plane.storedHeight, divideRoundingUp(band.firstRow + band.rowCount,
                                                                     plane.storedVerticalRatio));
    placeRows(plane, band.planeRows[p], firstRow, endRow);
  }
}

// Stored rows [firstRow, endRow) of the plane, rows[0] being firstRow.
void UprightPlanes::placeRows(Plane& plane, const std::uint8_t* const* rows, int firstRow,
                              int endRow) const {
  const int width = plane.storedWidth;
  const int height = plane.storedHeight;
  // Stored row b becomes upright row b, counted from the bottom when rows are
  // mirrored, its samples reversed when columns are.
  if (!turn_.swapsAxes) {
    for (int b = firstRow; b < endRow; ++b) {
      const std::uint8_t* row = rows[b - firstRow];
      std::uint8_t* out =
          plane.samples.get() + std::size_t(turn_.mirrorsRows ? height - 1 - b : b) * plane.width;
      if (turn_.mirrorsColumns) {
        std::reverse_copy(row, row + width, out);
      } else {
        std::memcpy(out, row, width);
      }
    }
    return;
  }
  // Stored column a becomes upright row a, counted from the bottom when columns are
  // mirrored; stored row b becomes upright column b, counted from the right when rows
  // are. The band's rows fill a short run of each upright row.
  auto uprightRow = [&](int a) {
    return plane.samples.get() +
           std::size_t(turn_.mirrorsColumns ? width - 1 - a : a) * plane.width;
  };
  auto uprightColumn = [&](int b) { return turn_.mirrorsRows ? height - 1 - b : b; };
  int b = firstRow;
  // Eight rows by eight columns at a time, transposed in words: the eight samples
  // of a stored column land side by side in their upright row, in reverse order
  // when rows are mirrored.
  for (; b + 8 <= endRow; b += 8) {
    const std::uint8_t* const* group = rows + (b - firstRow);
    const int column = turn_.mirrorsRows ? height - 8 - b : b;
    int a = 0;
    for (; a + 8 <= width; a += 8) {
      std::uint64_t words[8];
#pragma GCC unroll 8
      for (int j = 0; j < 8; ++j) words[j] = loadWord(group[j] + a);
      transposeBytes(words);
#pragma GCC unroll 8
      for (int k = 0; k < 8; ++k) {
        storeWord(turn_.mirrorsRows ? std::byteswap(words[k]) : words[k],
                  uprightRow(a + k) + column);
      }
    }
    for (; a < width; ++a) {
      for (int j = 0; j < 8; ++j) uprightRow(a)[uprightColumn(b + j)] = group[j][a];
    }
  }
  for (; b < endRow; ++b) {
    for (int a = 0; a < width; ++a) uprightRow(a)[uprightColumn(b)] = rows[b - firstRow][a];
  }
}

void UprightPlanes::handOver(BandSink& sink) const {
  SampleBand band;
  band.firstRow = 0;
  band.rowCount = upright_.height;
  for (int p = 0; p < planeCount_; ++p) band.planeRows[p] = planes_[p].rows.data();
  sink.consumeBand(band);
}

}  // namespace photo_scorer
