#include "jpeg/upright_planes.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace photo_scorer {

namespace {

int divideRoundingUp(int value, int divisor) { return (value + divisor - 1) / divisor; }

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
  for (int a = 0; a < width; ++a) {
    std::uint8_t* out =
        plane.samples.get() + std::size_t(turn_.mirrorsColumns ? width - 1 - a : a) * plane.width;
    for (int b = firstRow; b < endRow; ++b) {
      out[turn_.mirrorsRows ? height - 1 - b : b] = rows[b - firstRow][a];
    }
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
