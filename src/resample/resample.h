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
#include <span>
#include <vector>

#include "common/common.h"
#include "jpeg/jpeg.h"
#include "resample/horizontal_pass.h"
#include "resample/vertical_pass.h"
#include "resample/weight_table.h"

namespace photo_scorer {

inline constexpr std::size_t kDestinationBytes = kTensorPlane * 4;  // R, G, B, A per pixel

class Resampler final : public BandSink {
 public:
  // Prepares for a photo with at least one pixel. Every build of the vector code
  // gives the same result; tests choose one.
  void start(const DecodedLayout& layout,
             VectorInstructions instructions = bestVectorInstructions());
  void consumeBand(const SampleBand& band) override;
  // Writes the destination image: 224 rows of 224 pixels of R, G, B, A bytes.
  void finish(std::span<std::uint8_t, kDestinationBytes> destination);

 private:
  struct RowTap {
    std::int32_t destination;
    double weight;
    bool first;  // the destination row's first tap
  };
  void resampleBlock(const SampleBand& band, int bandRow, int rows);

  DecodedLayout layout_;
  int channels_ = 3;  // 1 for Gray: its three colour channels are equal throughout
  WeightTable columns_;
  WeightTable rows_;
  int ringColumns_ = 0;
  // The destination rows each source row contributes to, in increasing order.
  std::vector<std::uint32_t> rowTapOffsets_;
  std::vector<RowTap> rowTaps_;
  // The horizontal pass's alpha of each destination column, the same on every row.
  std::vector<double> columnAlpha_;
  bool alphaIsOne_ = true;
  // Vertical sums, [destination row][channel][destination column].
  std::vector<double> sums_;
  // Scratch of one block of rows: each plane's samples with the rows interleaved,
  // the ring of source values, the horizontal pass's results.
  std::vector<std::uint8_t> interleaved_[4];
  std::vector<double> sourceValues_;
  std::vector<double> horizontal_;
  HorizontalPass horizontalPass_ = nullptr;
  const VerticalPass* verticalPass_ = nullptr;
};

}  // namespace photo_scorer
