#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "jpeg/jpeg.h"

// The library's codes of errors and warnings.
#include <jerror.h>

#include "jpeg/jpeg_error.h"
#include "jpeg/library_trap.h"
#include "jpeg/upright_planes.h"

namespace photo_scorer {

namespace {

Error errorOf(const LibraryTrap& trap) {
  if (trap.corruptData) {
    // Whatever the library stumbled on after the input ran out (often the fake
    // end-of-image marker where a restart marker was due), the file was cut short.
    if (trap.reachedEnd) return invalidJpeg(kJpegShortHuffmanData);
    switch (trap.code) {
      case JWRN_HIT_MARKER:
        return invalidJpeg(kJpegShortHuffmanData);
      case JWRN_HUFF_BAD_CODE:
        return invalidJpeg(kJpegBadHuffmanCode);
      default:
        return invalidJpeg(kJpegBadRstMarker);
    }
  }
  if (trap.code == JERR_OUT_OF_MEMORY) return Error(kJpegOutOfMemory);
  std::string detail = trap.message;
  if (!detail.empty()) detail[0] = static_cast<char>(std::tolower(detail[0]));
  return invalidJpeg(detail);
}

}  // namespace

struct JpegDecoder::Library {
  jpeg_decompress_struct info;
  LibraryTrap trap;
  // The samples of one band, per plane, and the row pointers into them.
  std::vector<std::uint8_t> samples[4];
  std::vector<JSAMPROW> rows[4];
};

JpegDecoder::JpegDecoder() : library_(std::make_unique<Library>()) {
  Library& library = *library_;
  library.info.err = setUpTrap(library.trap, LibraryWarnings::kDamagedDataFails);
  jpeg_create_decompress(&library.info);
}

JpegDecoder::~JpegDecoder() { jpeg_destroy_decompress(&library_->info); }

Status JpegDecoder::decode(std::span<const std::uint8_t> data, const JpegStructure& structure,
                           BandSink& sink) {
  const DecodedLayout& layout = structure.layout;
  if (!structure.turned || layout.width == 0 || layout.height == 0) {
    return decodeStoredBands(data, structure, sink);
  }
  UprightPlanes upright(layout, structure.orientation);
  if (Status decoded = decodeStoredBands(data, structure, upright); !decoded) return decoded;
  upright.handOver(sink);
  return {};
}

// The bands of the photo as stored, as they are decoded.
Status JpegDecoder::decodeStoredBands(std::span<const std::uint8_t> data,
                                      const JpegStructure& structure, BandSink& sink) {
  const DecodedLayout& layout = structure.layout;
  // Nothing to decode; the library would refuse a frame without pixels.
  if (layout.width == 0 || layout.height == 0) {
    if (structure.endsInScanData) return std::unexpected(unexpectedEof());
    return {};
  }
  Library& library = *library_;
  jpeg_decompress_struct& info = library.info;
  LibraryTrap& trap = library.trap;
  trap.clear();

  const bool started = guarded(trap, [&] {
    jpeg_mem_src(&info, data.data(), structure.length);
    jpeg_read_header(&info, TRUE);
    info.raw_data_out = TRUE;
    info.out_color_space = info.jpeg_color_space;
    jpeg_start_decompress(&info);
  });
  if (!started) {
    jpeg_abort_decompress(&info);
    return std::unexpected(errorOf(trap));
  }

  const int planes = info.num_components;
  JSAMPARRAY bandRows[4] = {};
  SampleBand band;
  for (int p = 0; p < planes; ++p) {
    const jpeg_component_info& component = info.comp_info[p];
    const std::size_t width = std::size_t(component.width_in_blocks) * DCTSIZE;
    const std::size_t height = std::size_t(component.v_samp_factor) * DCTSIZE;
    library.samples[p].resize(width * height);
    library.rows[p].resize(height);
    for (std::size_t r = 0; r < height; ++r) library.rows[p][r] = &library.samples[p][r * width];
    bandRows[p] = library.rows[p].data();
    band.planeRows[p] = library.rows[p].data();
  }
  const JDIMENSION bandHeight = JDIMENSION(info.max_v_samp_factor) * DCTSIZE;
  while (info.output_scanline < info.output_height) {
    const JDIMENSION firstRow = info.output_scanline;
    if (!guarded(trap, [&] { jpeg_read_raw_data(&info, bandRows, bandHeight); })) {
      jpeg_abort_decompress(&info);
      return std::unexpected(errorOf(trap));
    }
    band.firstRow = static_cast<int>(firstRow);
    band.rowCount = static_cast<int>(std::min(bandHeight, info.output_height - firstRow));
    sink.consumeBand(band);
  }
  jpeg_abort_decompress(&info);
  // Every scan present decoded in full, but the file stops before its end.
  if (structure.endsInScanData) return std::unexpected(unexpectedEof());
  return {};
}

}  // namespace photo_scorer
