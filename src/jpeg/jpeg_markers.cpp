/*
 * Walks a JPEG file's markers from front to back with one cursor, collecting what the frame
 * header, Huffman tables and application segments say until a scan needs it. The first scan
 * settles the layout and the memory estimate; every scan is counted and checked against the tables
 * defined so far, then its compressed data is skipped. The walk succeeds at an end-of-image marker
 * after at least one scan, or when the input ends inside scan data. Otherwise it stops at the
 * first error, so the order of the checks decides which error a file with several gets.
 */
#include "jpeg/jpeg.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/common.h"
#include "jpeg/decoder_memory.h"
#include "jpeg/exif_orientation.h"
#include "jpeg/huffman_table_slots.h"
#include "jpeg/jpeg_error.h"
#include "jpeg/jpeg_frame.h"
#include "jpeg/upright_planes.h"

namespace photo_scorer {

namespace {

// The codes that follow 0xFF in the markers read here.
enum : std::uint8_t {
  // Frames: baseline, extended sequential, progressive (all Huffman-coded).
  kSof0 = 0xC0,
  kSof1 = 0xC1,
  kSof2 = 0xC2,
  // Tables and scans.
  kDht = 0xC4,
  kSos = 0xDA,
  kDqt = 0xDB,
  kDri = 0xDD,
  // Restart markers, inside scan data.
  kRst0 = 0xD0,
  kRst7 = 0xD7,
  // Start and end of the image.
  kSoi = 0xD8,
  kEoi = 0xD9,
  // Application segments, JFIF in the first, Exif in the second and Adobe in the
  // fifteenth; comments.
  kApp0 = 0xE0,
  kApp1 = 0xE1,
  kApp14 = 0xEE,
  kApp15 = 0xEF,
  kCom = 0xFE,
};

// Holds the state of one walk. Nothing resets it, so each file needs a new walker and a single
// call of walk().
class MarkerWalker {
 public:
  MarkerWalker(std::span<const std::uint8_t> data, PhotoTurn turn) : data_(data), turn_(turn) {}

  Result<JpegStructure> walk();

 private:
  Status readSegment(std::span<const std::uint8_t>& body);
  Status readFrame(std::span<const std::uint8_t> body);
  void readApplicationSegment(std::uint8_t marker, std::span<const std::uint8_t> body);
  Status settleLayout();
  Status settleStoredLayout();
  Status checkScan(std::span<const std::uint8_t> body);
  // Moves past compressed scan data to the marker that ends it; false when the
  // input ends first.
  bool skipScanData();

  std::span<const std::uint8_t> data_;
  PhotoTurn turn_;
  // Offset of the next unread byte. Whenever readSegment or skipScanData is called it is at most
  // data_.size(), so their subtractions cannot wrap.
  std::size_t pos_ = 0;
  bool sawFrame_ = false;
  bool progressive_ = false;
  // Scans met so far, the current one included. Zero means that the layout is still open: Exif is
  // still read, and an end-of-image marker is refused.
  int scanCount_ = 0;
  bool sawJfif_ = false;
  bool sawExif_ = false;
  bool sawAdobe_ = false;
  std::uint8_t adobeTransform_ = 0;
  JpegFrame frame_;
  HuffmanTableSlots huffmanTables_;
  JpegStructure result_;
};

// Ensures that every factor is 1, 2 or 4, so that the remainders below and the divisions in
// settleStoredLayout never meet a zero. A factor outside 1 to 4 makes the file invalid; a 3 is
// legal but unsupported.
Status checkSampling(const JpegFrame& frame) {
  for (int i = 0; i < frame.componentCount; ++i) {
    for (int factor : {frame.components[i].h, frame.components[i].v}) {
      if (factor < 1 || factor > 4) return std::unexpected(invalidJpeg(kJpegSubsampling));
      if (factor == 3) return std::unexpected(unsupportedJpeg(kJpegSubsampling));
    }
  }
  const JpegFrameComponent* c = frame.components;
  bool supported = true;
  if (frame.componentCount == 3) {
    // The first component must be a whole multiple of the other two, which must match each other.
    // Factors 2x2, 1x1, 1x1 pass; 1x1, 2x2, 2x2 fail because 1 % 2 is 1.
    supported = (c[0].v == 1 || c[0].v == 2) && c[0].h % c[1].h == 0 && c[0].v % c[1].v == 0 &&
                c[1].h == c[2].h && c[1].v == c[2].v;
  } else if (frame.componentCount == 4) {
    // The first and fourth components share full resolution, and the middle two are either equally
    // large or halved both ways.
    supported = ((c[0].h == 1 && c[0].v == 1) || (c[0].h == 2 && c[0].v == 2)) && c[1].h == 1 &&
                c[1].v == 1 && c[2].h == 1 && c[2].v == 1 && c[3].h == c[0].h && c[3].v == c[0].v;
  }
  if (!supported) return std::unexpected(unsupportedJpeg(kJpegSubsampling));
  return {};
}

Status checkFrameSize(int width, int height) {
  // Sides reach 65535, whose square, 4294836225, overflows a 32-bit int, hence the 64-bit product.
  // A side of zero passes; the decoder treats such a photo as having no bands.
  const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
  if (pixels > kMaxFramePixels) {
    return std::unexpected(unsupportedJpeg(jpegPixelsOverLimit(width, height)));
  }
  if (width > kMaxFrameSide || height > kMaxFrameSide) {
    return std::unexpected(unsupportedJpeg(jpegSideOverLimit(width, height, kMaxFrameSide)));
  }
  return {};
}

// Reads the big-endian length at pos_, which counts its own two bytes, and leaves pos_ just past
// the segment. Bytes 00 10 give length 16, a body of 14 bytes and a step of 16; length 2 gives an
// empty body.
Status MarkerWalker::readSegment(std::span<const std::uint8_t>& body) {
  if (data_.size() - pos_ < 2) return std::unexpected(unexpectedEof());
  const std::size_t length = std::size_t(data_[pos_]) << 8 | data_[pos_ + 1];
  if (length < 2) return std::unexpected(invalidJpeg(kJpegShortSegment));
  if (data_.size() - pos_ < length) return std::unexpected(unexpectedEof());
  body = data_.subspan(pos_ + 2, length - 2);
  pos_ += length;
  return {};
}

Status MarkerWalker::readFrame(std::span<const std::uint8_t> body) {
  if (sawFrame_) return std::unexpected(invalidJpeg(kJpegMultipleSof));
  sawFrame_ = true;
  if (body.size() < 6) return std::unexpected(invalidJpeg(kJpegSofLength));
  if (body[0] != 8) return std::unexpected(unsupportedJpeg(kJpegPrecision));
  // Height comes before width in the header, both big-endian: 04 38 gives 1080.
  frame_.height = body[1] << 8 | body[2];
  frame_.width = body[3] << 8 | body[4];
  frame_.componentCount = body[5];
  if (frame_.componentCount != 1 && frame_.componentCount != 3 && frame_.componentCount != 4) {
    return std::unexpected(unsupportedJpeg(kJpegComponentCount));
  }
  // Three components need exactly 15 bytes. This check keeps the reads below inside the body.
  if (body.size() != 6 + 3 * std::size_t(frame_.componentCount)) {
    return std::unexpected(invalidJpeg(kJpegSofLength));
  }
  for (int i = 0; i < frame_.componentCount; ++i) {
    const std::uint8_t* field = &body[6 + 3 * i];
    // The high half of the byte is the horizontal factor, the low half the vertical: 0x21 gives h
    // = 2, v = 1.
    frame_.components[i] = {field[0], field[1] >> 4, field[1] & 0x0F};
  }
  if (Status sampling = checkSampling(frame_); !sampling) return sampling;
  return checkFrameSize(frame_.width, frame_.height);
}

void MarkerWalker::readApplicationSegment(std::uint8_t marker, std::span<const std::uint8_t> body) {
  // Comparing five bytes includes the zero that ends "JFIF".
  if (marker == kApp0 && body.size() >= 5 && std::memcmp(body.data(), "JFIF", 5) == 0) {
    sawJfif_ = true;
  } else if (marker == kApp1 && !sawExif_ && scanCount_ == 0 && isExifBlock(body)) {
    // Set before the orientation is read, so a malformed first block still keeps later ones from
    // being used.
    sawExif_ = true;
    result_.orientation = exifOrientation(body);
  } else if (marker == kApp14 && body.size() >= 12 && std::memcmp(body.data(), "Adobe", 5) == 0) {
    sawAdobe_ = true;
    // The transform byte follows the five letters and six bytes of version and flags, hence index
    // 11 and the minimum of 12 bytes.
    adobeTransform_ = body[11];
  }
}

// The colour model and the orientation are fixed by the segments seen before the
// first scan.
Status MarkerWalker::settleLayout() {
  // The stored layout comes first because the upright one is derived from it.
  if (Status stored = settleStoredLayout(); !stored) return stored;
  if (turn_ == PhotoTurn::kUpright && result_.orientation != kUprightOrientation) {
    result_.turned = true;
    result_.layout = uprightLayout(result_.layout, result_.orientation);
  }
  return {};
}

Status MarkerWalker::settleStoredLayout() {
  DecodedLayout& layout = result_.layout;
  layout.width = frame_.width;
  layout.height = frame_.height;
  const JpegFrameComponent* c = frame_.components;
  switch (frame_.componentCount) {
    case 1:
      layout.kind = PixelKind::kGray;
      return {};  // a lone component's sampling factors mean nothing
    case 3: {
      const bool rgbIds = c[0].id == 'R' && c[1].id == 'G' && c[2].id == 'B';
      // A JFIF segment overrides both signs of RGB: Adobe transform 0 gives RGB without JFIF, but
      // YCbCr with it.
      const bool rgb = !sawJfif_ && ((sawAdobe_ && adobeTransform_ == 0) || rgbIds);
      layout.kind = rgb ? PixelKind::kRgb : PixelKind::kYCbCr;
      break;
    }
    default:
      // readFrame lets through 1, 3 or 4 components, so this case is four. Without an Adobe
      // segment nothing tells CMYK from YCCK.
      if (!sawAdobe_) {
        return std::unexpected(unsupportedJpeg(kJpegUnknownColorModel));
      }
      layout.kind = adobeTransform_ == 0 ? PixelKind::kCmyk : PixelKind::kYcck;
      break;
  }
  int maxH = 1, maxV = 1;
  for (int i = 0; i < frame_.componentCount; ++i) {
    maxH = std::max(maxH, c[i].h);
    maxV = std::max(maxV, c[i].v);
  }
  for (int i = 0; i < frame_.componentCount; ++i) {
    // checkSampling made these divisions exact. Factors 2x2, 1x1, 1x1 give ratios 1, 2, 2 in both
    // directions.
    layout.horizontalRatio[i] = maxH / c[i].h;
    layout.verticalRatio[i] = maxV / c[i].v;
  }
  return {};
}

// Both limits are met here, before the decoding library sees the file: it would
// allocate every coefficient of a multi-scan frame as it starts, and then run
// every scan.
Status MarkerWalker::checkScan(std::span<const std::uint8_t> body) {
  // Counted before comparing, so exactly kMaxJpegScans scans are allowed.
  if (++scanCount_ > kMaxJpegScans) {
    return std::unexpected(invalidJpeg(jpegScansOverLimit()));
  }
  if (scanCount_ == 1) {
    // Must precede the memory estimate, which reads result_.turned.
    if (Status layout = settleLayout(); !layout) return layout;
    // The library keeps every coefficient unless the first scan carries every
    // component of a sequential frame, which it then decodes in one pass.
    const int scanComponents = body.empty() ? 0 : body[0];
    // A sequential frame of three components whose first scan carries one counts as buffered,
    // since 1 < 3. An empty scan header counts as zero components, so the larger case is assumed.
    const std::uint64_t memory = decoderMemoryBytes(
        frame_, progressive_ || scanComponents < frame_.componentCount, result_.turned);
    if (memory > kMaxDecoderMemoryBytes) {
      return std::unexpected(unsupportedJpeg(jpegMemoryOverLimit(memory)));
    }
  }
  // Repeated for each scan, because tables may be defined between scans.
  return huffmanTables_.checkScan(body, frame_, progressive_);
}

bool MarkerWalker::skipScanData() {
  const std::uint8_t* const begin = data_.data();
  const std::uint8_t* const end = begin + data_.size();
  const std::uint8_t* p = begin + pos_;
  while (true) {
    p = static_cast<const std::uint8_t*>(std::memchr(p, 0xFF, end - p));
    if (p == nullptr) return false;
    const std::uint8_t* q = p + 1;
    while (q < end && *q == 0xFF) ++q;  // fill bytes
    if (q == end) return false;
    // A zero is a stuffed data byte and RST0..RST7 sit inside the scan's data.
    if (*q != 0 && (*q < kRst0 || *q > kRst7)) {
      // Left on the first 0xFF of the run, so that walk() finds the marker again. In 12 FF 00 34
      // FF FF D9 the stuffed pair is passed over and the stop is at offset 4.
      pos_ = p - begin;
      return true;
    }
    p = q + 1;
  }
}

Result<JpegStructure> MarkerWalker::walk() {
  if (data_.empty()) return std::unexpected(unexpectedEof());
  // A lone 0xFF passes here, and the loop then reports it as an unexpected end.
  if (data_[0] != 0xFF || (data_.size() > 1 && data_[1] != kSoi)) {
    return std::unexpected(invalidJpeg(kJpegMissingSoi));
  }
  pos_ = 2;
  while (true) {
    // Anything but a marker between segments is skipped, as are fill bytes.
    while (pos_ < data_.size() && data_[pos_] != 0xFF) ++pos_;
    while (pos_ < data_.size() && data_[pos_] == 0xFF) ++pos_;
    if (pos_ >= data_.size()) return std::unexpected(unexpectedEof());
    const std::uint8_t marker = data_[pos_++];
    // These codes carry no length field, so reading a segment here would misread the bytes after
    // them.
    if (marker == 0 || (marker >= kRst0 && marker <= kRst7)) continue;
    if (marker < kSof0) return std::unexpected(invalidJpeg(kJpegUnknownMarker));
    if (marker == kEoi) {
      if (scanCount_ == 0) return std::unexpected(invalidJpeg(kJpegMissingSos));
      // pos_ is already past the marker, so trailing bytes after the image are not counted.
      result_.length = pos_;
      return result_;
    }
    const bool segment = marker == kSof0 || marker == kSof1 || marker == kSof2 || marker == kDht ||
                         marker == kSos || marker == kDqt || marker == kDri ||
                         (marker >= kApp0 && marker <= kApp15) || marker == kCom;
    // Other frame types (lossless, hierarchical, arithmetic-coded), DAC, DNL, DHP,
    // EXP and the reserved codes.
    if (!segment) return std::unexpected(unsupportedJpeg(kJpegUnknownMarker));
    std::span<const std::uint8_t> body;
    if (Status read = readSegment(body); !read) return std::unexpected(read.error());
    // DQT, DRI and comment segments match no branch below: their length is checked and their
    // content passed over.
    if (marker == kSof0 || marker == kSof1 || marker == kSof2) {
      progressive_ = marker == kSof2;
      if (Status frame = readFrame(body); !frame) return std::unexpected(frame.error());
    } else if (marker == kDht) {
      huffmanTables_.define(body);
    } else if (marker >= kApp0 && marker <= kApp15) {
      readApplicationSegment(marker, body);
    } else if (marker == kSos) {
      // Without a frame, the layout and table checks would run on zero components.
      if (!sawFrame_) return std::unexpected(invalidJpeg(kJpegMissingSof));
      if (Status scan = checkScan(body); !scan) return std::unexpected(scan.error());
      // Running out of input here is a success with endsInScanData set, leaving the verdict to the
      // decoder.
      if (!skipScanData()) {
        result_.length = data_.size();
        result_.endsInScanData = true;
        return result_;
      }
    }
  }
}

}  // namespace

// Each call has its own walker, and the result keeps no reference to `data`.
Result<JpegStructure> scanJpegMarkers(std::span<const std::uint8_t> data, PhotoTurn turn) {
  return MarkerWalker(data, turn).walk();
}

}  // namespace photo_scorer
