// jpeg: JPEG files held in memory, accepted or refused by their headers, then
// decoded into planes of samples at their stored resolution: colours are neither
// converted nor upsampled; DecodedLayout below describes what the decoder gives. Also
// the decode at a reduced scale straight into RGB pixels (thumbnails), and the one
// encoder of the project's own pictures (thumbnails, the fit check's). The
// decoder's failures come back as values in the three classes of jpeg_error.h,
// whose texts never change. Only this folder calls the JPEG library.
//
// Threads: scanJpegMarkers, decodeScaled and encodeRgbJpeg are pure functions, safe
// from any number of threads at once. A JpegDecoder belongs to one thread at a
// time; keep one per thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/common.h"

namespace photo_scorer {

// The shape of a decoded photo as the decoder delivers it: which kind of samples,
// how large, and how each stored plane maps onto the pixel grid.
enum class PixelKind {
  kGray,   // one plane: Y
  kYCbCr,  // Y, Cb, Cr
  kRgb,    // R, G, B
  kCmyk,   // C, M, Y, K stored inverted (Adobe): ink = 255 - stored
  kYcck,   // Y, Cb, Cr of the inverted C, M, Y, then the inverted K
};

inline int planeCount(PixelKind kind) {
  switch (kind) {
    case PixelKind::kGray:
      return 1;
    case PixelKind::kYCbCr:
    case PixelKind::kRgb:
      return 3;
    case PixelKind::kCmyk:
    case PixelKind::kYcck:
      return 4;
  }
  return 0;
}

struct DecodedLayout {
  PixelKind kind = PixelKind::kGray;
  int width = 0;
  int height = 0;
  // Pixel (x, y) reads plane p at (x / horizontalRatio[p], y / verticalRatio[p]):
  // subsampled planes are replicated, never interpolated.
  std::array<int, 4> horizontalRatio{1, 1, 1, 1};
  std::array<int, 4> verticalRatio{1, 1, 1, 1};
};

// Rows [firstRow, firstRow + rowCount) of the photo, as stored. Row y of the band
// (0-based) reads plane p's row planeRows[p][y / verticalRatio[p]]; the band
// starts on a multiple of every plane's vertical ratio.
struct SampleBand {
  int firstRow = 0;
  int rowCount = 0;
  std::array<const std::uint8_t* const*, 4> planeRows{};
};

// Receives the bands of one photo, top to bottom.
class BandSink {
 public:
  virtual void consumeBand(const SampleBand& band) = 0;

 protected:
  ~BandSink() = default;
};

// The longest side the decoding library handles.
inline constexpr int kMaxFrameSide = 65500;

// How the decoder hands a photo over: as stored in the file, or turned upright by
// the Exif orientation the file gives (upright_planes.h says how each plane turns).
enum class PhotoTurn { kAsStored, kUpright };

// What an orientation does to the stored picture. The upright pixel (x, y) is the
// stored pixel (a, b), where (a, b) is (y, x) when the axes swap and (x, y)
// otherwise, each counted from the stored picture's far side when mirrored: a
// from the right, b from the bottom.
struct PlaneTurn {
  bool swapsAxes = false;
  bool mirrorsColumns = false;
  bool mirrorsRows = false;
};

// The turn of Exif orientation 1 to 8.
PlaneTurn planeTurnOf(int orientation);

// Pixels of three bytes, red, green and blue, row after row from the top.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Decodes `photo` at the fewest eighths (1 to 8) of its stored size whose long side
// still reaches `longSide` (the whole size for a smaller photo), as stored (not
// turned). Grey photos come out as three equal channels, CMYK ones (stored
// inverted, as Adobe writes them) converted to RGB. A progressive photo decoded at
// 1/8 is read only up to the scans that bring its DC coefficients.
// Warnings about damaged data are ignored: a thumbnail shows what could be decoded.
Result<RgbImage> decodeScaled(std::span<const std::uint8_t> photo, int longSide);

// Encodes `pixels`, three bytes a pixel (red, green, blue), `width` by `height`,
// row after row from the top, as a baseline 4:2:0 JPEG file at `quality` (1 to
// 100). The same pixels and quality always give the same bytes.
Result<std::string> encodeRgbJpeg(std::span<const std::uint8_t> pixels, int width, int height,
                                  int quality);

struct JpegStructure {
  // Kind, size and plane ratios of the photo as the decoder hands it over.
  DecodedLayout layout;
  // The Orientation of the file's first Exif block before its first scan, 1 to 8,
  // whether it is applied or not; 1 when there is none, or when it is malformed or
  // out of range.
  int orientation = 1;
  // Turned upright: asked for, and the orientation is not 1. The decoder then holds
  // the whole photo's samples before it hands them over, and the memory limit
  // counts them.
  bool turned = false;
  // Bytes of the file up to and including its end-of-image marker, or all of
  // them when the input ends inside compressed scan data.
  std::size_t length = 0;
  // The input ends inside compressed scan data, before the end-of-image marker:
  // only decoding tells whether the scan itself was cut short.
  bool endsInScanData = false;
};

// A walk over the marker structure of a JPEG file, before any decoding, that
// accepts or rejects the file by its headers alone.
//
// It checks every segment from SOI to EOI (frame type, precision, component count,
// sampling factors, colour model, frame size, the memory that decoding will hold,
// the number of scans, the Huffman tables each scan uses) and skips compressed
// scan data without decoding it, so a refusal costs no allocation however large
// the frame claims to be and no pass over scans however many the file repeats.
// It reads the Exif orientation on the way; a broken Exif block never fails it.
// `turn` says how the decoder will hand the photo over.
Result<JpegStructure> scanJpegMarkers(std::span<const std::uint8_t> data,
                                      PhotoTurn turn = PhotoTurn::kAsStored);

// JpegDecoder: decodes a JPEG held in memory with libjpeg-turbo's raw-data
// interface, handing the samples over band by band at their stored resolution.
//
// The library's warnings about truncated or corrupt compressed data count as
// failures, so a damaged photo is never padded out and passed off as a good one.
//
// A decoder keeps the library's decompression object and its band buffers from one
// photo to the next (memory, never results).
class JpegDecoder {
 public:
  JpegDecoder();
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Decodes `data`, whose headers `scanJpegMarkers` accepted as `structure`. A
  // photo with no pixels yields no bands. A photo turned upright comes in one band,
  // once all of it is decoded; otherwise the bands come as they are decoded.
  Status decode(std::span<const std::uint8_t> data, const JpegStructure& structure, BandSink& sink);

 private:
  Status decodeStoredBands(std::span<const std::uint8_t> data, const JpegStructure& structure,
                           BandSink& sink);

  struct Library;
  std::unique_ptr<Library> library_;
};

}  // namespace photo_scorer
