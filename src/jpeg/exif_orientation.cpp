/*
 * Finds the one number that says how a photo must be turned, reading it in place from the
 * segment's bytes. exifOrientation checks the header, settles the byte order and then walks the
 * entries of the first directory through a TiffReader. The block's size is compared with what is
 * needed before the reader is called, because the reader itself checks no bounds. A block without
 * a usable value ends in kUprightOrientation rather than an error.
 */
#include "jpeg/exif_orientation.h"

#include <cstddef>
#include <cstring>

namespace photo_scorer {

namespace {

constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t kExifHeaderBytes = sizeof kExifHeader;
constexpr std::size_t kTiffHeaderBytes = 8;
constexpr std::size_t kIfdEntryBytes = 12;
constexpr std::uint16_t kTiffMagic = 42;
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

// Reads the TIFF block's numbers in its byte order.
class TiffReader {
 public:
  TiffReader(std::span<const std::uint8_t> tiff, bool bigEndian)
      : tiff_(tiff), bigEndian_(bigEndian) {}

  // The caller must know that offset + bytes lies within the block. Bytes are taken from the most
  // significant down, so 01 12 in big-endian and 12 01 in little-endian both give 0x0112.
  std::uint32_t read(std::size_t offset, int bytes) const {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      const std::uint32_t byte = tiff_[offset + (bigEndian_ ? i : bytes - 1 - i)];
      value = value << 8 | byte;
    }
    return value;
  }
  std::uint16_t read16(std::size_t offset) const {
    return static_cast<std::uint16_t>(read(offset, 2));
  }
  std::uint32_t read32(std::size_t offset) const { return read(offset, 4); }

 private:
  std::span<const std::uint8_t> tiff_;
  bool bigEndian_;
};

}  // namespace

bool isExifBlock(std::span<const std::uint8_t> app1Body) {
  return app1Body.size() >= kExifHeaderBytes &&
         std::memcmp(app1Body.data(), kExifHeader, kExifHeaderBytes) == 0;
}

int exifOrientation(std::span<const std::uint8_t> app1Body) {
  if (!isExifBlock(app1Body)) return kUprightOrientation;
  const std::span<const std::uint8_t> tiff = app1Body.subspan(kExifHeaderBytes);
  if (tiff.size() < kTiffHeaderBytes) return kUprightOrientation;
  bool bigEndian;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    bigEndian = true;
  } else if (tiff[0] == 'I' && tiff[1] == 'I') {
    bigEndian = false;
  } else {
    return kUprightOrientation;
  }
  const TiffReader reader(tiff, bigEndian);
  if (reader.read16(2) != kTiffMagic) return kUprightOrientation;
  // Offsets count from the TIFF header; every entry of IFD0 must lie in the block.
  const std::uint64_t ifd = reader.read32(4);
  // The sum is made in 64 bits, so an offset near 2^32 cannot wrap round and pass.
  if (ifd + 2 > tiff.size()) return kUprightOrientation;
  const std::uint64_t entries = reader.read16(ifd);
  if (ifd + 2 + entries * kIfdEntryBytes > tiff.size()) return kUprightOrientation;
  for (std::uint64_t k = 0; k < entries; ++k) {
    const std::size_t entry = ifd + 2 + k * kIfdEntryBytes;
    if (reader.read16(entry) != kOrientationTag) continue;
    // The first orientation entry decides: a malformed one ends the search, and a later one is not
    // tried.
    if (reader.read16(entry + 2) != kShortType || reader.read32(entry + 4) != 1) {
      return kUprightOrientation;
    }
    // A single SHORT sits in the first two bytes of the value field.
    const int value = reader.read16(entry + 8);
    return value >= 1 && value <= 8 ? value : kUprightOrientation;
  }
  return kUprightOrientation;
}

}  // namespace photo_scorer
