// HuffmanTableSlots: which Huffman tables the DHT segments of a JPEG file have
// defined so far, for the marker walk to check each scan against.
//
// A scan that uses a table no DHT segment defined is refused: the decoding
// library would quietly put its standard tables into slots 0 and 1 and decode
// the scan with them. The headers that the library refuses by itself before it
// looks for a scan's tables (a malformed DHT or scan header, a scan component the
// frame lacks, progression parameters out of range) are left to it, so that its
// own text reports them: from there on nothing is checked. One per walk.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/common.h"
#include "jpeg/jpeg_frame.h"

namespace photo_scorer {

class HuffmanTableSlots {
 public:
  // Records the tables that a DHT segment with this body defines.
  void define(std::span<const std::uint8_t> body);

  // "invalid JPEG format: undefined DC Huffman table N" (or AC) when the scan with
  // this header body uses a table that no DHT segment has defined. A sequential
  // scan uses its components' DC and AC tables; a progressive scan its DC tables
  // when it starts the DC coefficients, none when it refines them, and its AC
  // tables when it starts or refines AC coefficients.
  Status checkScan(std::span<const std::uint8_t> body, const JpegFrame& frame, bool progressive);

 private:
  std::array<bool, 4> dcDefined_{};
  std::array<bool, 4> acDefined_{};
  // A header that the library refuses came first.
  bool leftToLibrary_ = false;
};

}  // namespace photo_scorer
