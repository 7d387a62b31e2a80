// Turning a decoded photo upright by its Exif orientation (exif_orientation.h; the
// turn of each orientation, planeTurnOf, is in jpeg.h): the layout it then has, and
// UprightPlanes, which gathers the decoder's bands into the planes of the upright
// photo.
//
// Each plane is turned at its own resolution, as a picture of its own: a
// subsampled plane keeps its samples whole, and orientations 5 to 8, which swap
// the axes, swap each plane's horizontal and vertical ratios with them.
//
// Threads: the functions are pure; an UprightPlanes belongs to one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "jpeg/jpeg.h"

namespace photo_scorer {

// The layout of a photo stored as `stored` once it is turned by `orientation`.
DecodedLayout uprightLayout(const DecodedLayout& stored, int orientation);

class UprightPlanes final : public BandSink {
 public:
  // For a photo of at least one pixel that is `upright` (uprightLayout's result)
  // once turned by `orientation`. Holds every plane's samples, one byte each: the
  // memory that decoderMemoryBytes counts for it.
  UprightPlanes(const DecodedLayout& upright, int orientation);

  // Takes the bands of the stored photo, top to bottom, as the decoder gives them.
  void consumeBand(const SampleBand& band) override;

  // Once every stored band is in: hands the upright photo to `sink` as one band
  // holding all its rows.
  void handOver(BandSink& sink) const;

 private:
  struct Plane {
    int width = 0;  // upright, in samples
    int height = 0;
    int storedWidth = 0;
    int storedHeight = 0;
    int storedVerticalRatio = 1;
    std::unique_ptr<std::uint8_t[]> samples;
    std::vector<const std::uint8_t*> rows;
  };
  void placeRows(Plane& plane, const std::uint8_t* const* rows, int firstRow, int endRow) const;

  DecodedLayout upright_;
  PlaneTurn turn_;
  int planeCount_ = 0;
  std::array<Plane, 4> planes_;
};

}  // namespace photo_scorer
