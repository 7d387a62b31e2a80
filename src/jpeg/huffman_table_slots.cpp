/*
 * Records which DC and AC Huffman table slots a JPEG's table segments define, and reports a scan
 * that needs a slot not yet defined. Segments must be passed in file order, since checkScan sees
 * only what define has recorded so far. Once either method meets a body it does not accept,
 * leftToLibrary_ makes both stop judging, and checkScan then returns success.
 */
#include "jpeg/huffman_table_slots.h"

#include <algorithm>
#include <string>

#include "jpeg/jpeg_error.h"

namespace photo_scorer {

namespace {

constexpr std::size_t kSlots = 4;
constexpr std::size_t kCodeLengths = 16;
constexpr int kMaxScanComponents = 4;
constexpr int kLastCoefficient = 63;
constexpr int kMaxSuccessiveApproximationBit = 13;

bool frameHasComponent(const JpegFrame& frame, std::uint8_t id) {
  return std::any_of(frame.components, frame.components + frame.componentCount,
                     [id](const JpegFrameComponent& component) { return component.id == id; });
}

// Whether the library accepts a progressive scan's spectral selection and
// successive approximation as it starts the scan.
bool progressionAccepted(int spectralStart, int spectralEnd, int high, int low,
                         int componentCount) {
  if (spectralStart == 0) {
    if (spectralEnd != 0) return false;
  } else if (spectralStart > spectralEnd || spectralEnd > kLastCoefficient || componentCount != 1) {
    return false;
  }
  // A refinement scan adds exactly one bit: high 2 needs low 1. A first scan has high 0 and may
  // start at any low up to the limit.
  if (high != 0 && low != high - 1) return false;
  return low <= kMaxSuccessiveApproximationBit;
}

Error undefinedTable(const char* kind, int slot) {
  return invalidJpeg(jpegUndefinedHuffmanTable(kind, slot));
}

}  // namespace

void HuffmanTableSlots::define(std::span<const std::uint8_t> body) {
  std::size_t i = 0;
  while (!leftToLibrary_ && i < body.size()) {
    if (body.size() - i < 1 + kCodeLengths) {
      leftToLibrary_ = true;
      break;
    }
    const std::uint8_t classAndSlot = body[i];
    std::size_t symbols = 0;
    for (std::size_t k = 1; k <= kCodeLengths; ++k) symbols += body[i + k];
    i += 1 + kCodeLengths;
    const std::size_t slot = classAndSlot & 0x0F;
    const std::size_t tableClass = classAndSlot >> 4;
    // Checked before `i` moves past the symbols, so `i` never exceeds the body's size. A first
    // byte of 0x11 means class 1 (AC), slot 1.
    if (symbols > 256 || symbols > body.size() - i || tableClass > 1 || slot >= kSlots) {
      leftToLibrary_ = true;
      break;
    }
    i += symbols;
    (tableClass == 0 ? dcDefined_ : acDefined_)[slot] = true;
  }
}

Status HuffmanTableSlots::checkScan(std::span<const std::uint8_t> body, const JpegFrame& frame,
                                    bool progressive) {
  if (leftToLibrary_) return {};
  const int count = body.empty() ? 0 : body[0];
  // One count byte, two bytes per component and three parameter bytes: 10 bytes for three
  // components.
  if (count < 1 || count > kMaxScanComponents || body.size() != 4 + 2 * std::size_t(count)) {
    leftToLibrary_ = true;
    return {};
  }
  const std::span<const std::uint8_t> components = body.subspan(1, 2 * count);
  const std::span<const std::uint8_t> parameters = body.subspan(1 + 2 * count);
  const int spectralStart = parameters[0], spectralEnd = parameters[1];
  const int high = parameters[2] >> 4, low = parameters[2] & 0x0F;
  bool usesDc = true, usesAc = true;
  if (progressive) {
    if (!progressionAccepted(spectralStart, spectralEnd, high, low, count)) {
      leftToLibrary_ = true;
      return {};
    }
    // A DC refinement scan carries plain bits, so it needs no table at all; an AC scan needs only
    // its AC table.
    usesDc = spectralStart == 0 && high == 0;
    usesAc = spectralStart > 0;
  }
  // All components are checked before any table, so an unknown component leaves the scan to the
  // library rather than giving a table error.
  for (int k = 0; k < count; ++k) {
    if (!frameHasComponent(frame, components[2 * k])) {
      leftToLibrary_ = true;
      return {};
    }
  }
  for (int k = 0; k < count; ++k) {
    const int dcSlot = components[2 * k + 1] >> 4, acSlot = components[2 * k + 1] & 0x0F;
    // The slot is a nibble, up to 15, so the range test must come before the array lookup.
    if (usesDc && (dcSlot >= int(kSlots) || !dcDefined_[dcSlot])) {
      return std::unexpected(undefinedTable("DC", dcSlot));
    }
    if (usesAc && (acSlot >= int(kSlots) || !acDefined_[acSlot])) {
      return std::unexpected(undefinedTable("AC", acSlot));
    }
  }
  return {};
}

}  // namespace photo_scorer
