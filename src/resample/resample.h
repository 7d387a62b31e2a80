// resample: the exact resampler that scales a decoded photo onto the model's
// 224 x 224 grid, and its vector kernels (one build per instruction set, chosen at
// run time, each giving the same bits as the portable one).
//
// Threads: a Resampler belongs to one thread at a time; keep one per thread. The
// weight tables and the passes are pure and safe from any thread.
//
// Resampler: scales a decoded photo onto the 224 x 224 RGBA destination with the
// separable tent filter, band by band as the decoder delivers them.
//
// Each source row goes through the horizontal pass as soon as it arrives (its
// 16-bit source values weighted over every destination column's taps, in 64-bit
// floats) and its results are added straight into the vertical sums of the
// destination rows it contributes to. Rows arrive in increasing order, so every
// sum takes its terms in the order of its tap list, exactly as a full
// intermediate buffer would give them, without holding 224 x H entries.
//
// Keeps its buffers from one photo to the next (memory, never results).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "common/common.h"
#include "jpeg/jpeg.h"

namespace photo_scorer {

inline constexpr std::size_t kDestinationBytes = kTensorPlane * 4;  // R, G, B, A per pixel

// The builds of the vector code, one per instruction set (vector_instructions.h).
enum class VectorInstructions;

class Resampler final : public BandSink {
 public:
  Resampler();
  ~Resampler();

  // Prepares for a photo with at least one pixel, in the widest build of the
  // vector code that the processor runs.
  void start(const DecodedLayout& layout);
  // The same in the given build, which the processor must run. Every build gives
  // the same result; tests choose one.
  void start(const DecodedLayout& layout, VectorInstructions instructions);
  void consumeBand(const SampleBand& band) override;
  // Writes the destination image: 224 rows of 224 pixels of R, G, B, A bytes.
  void finish(std::span<std::uint8_t, kDestinationBytes> destination);

 private:
  // The weight tables, the vertical sums and the scratch of the blocks; each call
  // reaches it once, and the loops over rows and pixels run inside it.
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace photo_scorer
