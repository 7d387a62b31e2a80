#include "resample/resample.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "resample/horizontal_pass.h"
#include "resample/vector_instructions.h"
#include "resample/vertical_pass.h"
#include "resample/weight_table.h"

#include "resample/grid_side.h"

namespace photo_scorer {

namespace {

constexpr std::size_t kLineDoubles = 64 / sizeof(double);

// Alpha is exactly 1.0 after the horizontal pass for Gray and for Y/Cb/Cr whose
// chroma is at most halved across; the others carry the weighted sum of 65535.
bool alphaIsExactlyOne(const DecodedLayout& layout) {
  return layout.kind == PixelKind::kGray ||
         (layout.kind == PixelKind::kYCbCr && layout.horizontalRatio[1] <= 2);
}

}  // namespace

struct Resampler::Impl {
  struct RowTap {
    std::int32_t destination;
    double weight;
    bool first;  // the destination row's first tap
  };

  void start(const DecodedLayout& layout, VectorInstructions instructions);
  void consumeBand(const SampleBand& band);
  void resampleBlock(const SampleBand& band, int bandRow, int rows);
  void finish(std::span<std::uint8_t, kDestinationBytes> destination);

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

Resampler::Resampler() : impl_(std::make_unique<Impl>()) {}

Resampler::~Resampler() = default;

void Resampler::start(const DecodedLayout& layout) {
  impl_->start(layout, bestVectorInstructions());
}

void Resampler::start(const DecodedLayout& layout, VectorInstructions instructions) {
  impl_->start(layout, instructions);
}

void Resampler::consumeBand(const SampleBand& band) { impl_->consumeBand(band); }

void Resampler::finish(std::span<std::uint8_t, kDestinationBytes> destination) {
  impl_->finish(destination);
}

void Resampler::Impl::start(const DecodedLayout& layout, VectorInstructions instructions) {
  layout_ = layout;
  channels_ = layout.kind == PixelKind::kGray ? 1 : 3;
  columns_ = WeightTable(kSide, layout.width);
  rows_ = WeightTable(kSide, layout.height);

  std::size_t mostTaps = 0;
  for (int x = 0; x < kSide; ++x) mostTaps = std::max(mostTaps, columns_.taps(x).size());
  ringColumns_ = static_cast<int>(std::bit_ceil(mostTaps + 4));

  rowTapOffsets_.assign(std::size_t(layout.height) + 1, 0);
  for (int y = 0; y < kSide; ++y) {
    for (const WeightTable::Tap& tap : rows_.taps(y)) ++rowTapOffsets_[tap.source + 1];
  }
  for (int r = 0; r < layout.height; ++r) rowTapOffsets_[r + 1] += rowTapOffsets_[r];
  rowTaps_.resize(rowTapOffsets_.back());
  std::vector<std::uint32_t> next(rowTapOffsets_.begin(), rowTapOffsets_.end() - 1);
  for (int y = 0; y < kSide; ++y) {
    for (const WeightTable::Tap& tap : rows_.taps(y)) {
      rowTaps_[next[tap.source]++] = {y, tap.weight, tap.source == rows_.taps(y).front().source};
    }
  }

  columnAlpha_.assign(kSide, 1.0);
  alphaIsOne_ = alphaIsExactlyOne(layout);
  if (!alphaIsOne_) {
    for (int x = 0; x < kSide; ++x) {
      double sum = 0;
      for (const WeightTable::Tap& tap : columns_.taps(x)) sum += tap.weight * 65535.0;
      columnAlpha_[x] = sum * columns_.scaledInverse(x);
    }
  }

  // Each sum starts at its first term: nothing stale survives.
  sums_.resize(std::size_t(kSide) * channels_ * kSide);
  // Planes are padded to whole groups of four columns; the padding is converted
  // along with its group but no tap reads it.
  for (int p = 0; p < planeCount(layout.kind); ++p) {
    const int columns = (layout.width + layout.horizontalRatio[p] - 1) / layout.horizontalRatio[p];
    interleaved_[p].assign((std::size_t(columns) + 3) / 4 * 4 * kBlockRows, 0);
  }
  // Vectors of eight doubles must not straddle cache lines: one line of slack
  // lets the ring start on a line boundary.
  sourceValues_.resize(std::size_t(ringColumns_) * kHorizontalValuesPerColumn + kLineDoubles);
  horizontal_.resize(std::size_t(kBlockRows) * channels_ * kSide);
  horizontalPass_ = horizontalPassFor(layout, instructions);
  verticalPass_ = &verticalPassFor(instructions);
}

void Resampler::Impl::consumeBand(const SampleBand& band) {
  for (int bandRow = 0; bandRow < band.rowCount; bandRow += kBlockRows) {
    resampleBlock(band, bandRow, std::min(kBlockRows, band.rowCount - bandRow));
  }
}

void Resampler::Impl::resampleBlock(const SampleBand& band, int bandRow, int rows) {
  double* ring = sourceValues_.data();
  ring += (kLineDoubles - reinterpret_cast<std::uintptr_t>(ring) / sizeof(double) % kLineDoubles) %
          kLineDoubles;
  HorizontalJob job{&columns_, {}, ring, ringColumns_, horizontal_.data()};
  // Rows past the last repeat it; their results are dropped.
  for (int p = 0; p < planeCount(layout_.kind); ++p) {
    const std::uint8_t* rowsOfBlock[kBlockRows];
    for (int j = 0; j < kBlockRows; ++j) {
      rowsOfBlock[j] =
          band.planeRows[p][(bandRow + std::min(j, rows - 1)) / layout_.verticalRatio[p]];
    }
    const int columns =
        (layout_.width + layout_.horizontalRatio[p] - 1) / layout_.horizontalRatio[p];
    interleaveRows(rowsOfBlock, columns, interleaved_[p].data());
    job.planes[p] = interleaved_[p].data();
  }
  horizontalPass_(job);

  // Add each row into the vertical sums of the destination rows it reaches. Rows
  // come in increasing order, which is the order of every row's tap list.
  const std::size_t rowLength = std::size_t(channels_) * kSide;
  for (int j = 0; j < rows; ++j) {
    const int source = band.firstRow + bandRow + j;
    const double* values = &horizontal_[j * rowLength];
    for (std::uint32_t t = rowTapOffsets_[source]; t < rowTapOffsets_[source + 1]; ++t) {
      const RowTap& tap = rowTaps_[t];
      double* sums = &sums_[tap.destination * rowLength];
      verticalPass_->addWeighted(sums, values, tap.weight, tap.first, rowLength);
    }
  }
}

void Resampler::Impl::finish(std::span<std::uint8_t, kDestinationBytes> destination) {
  const std::size_t rowLength = std::size_t(channels_) * kSide;
  double alpha[kSide];
  for (int y = 0; y < kSide; ++y) {
    if (alphaIsOne_) {
      // Every column's alpha is 1.0, so every column has the same sum.
      double sum = 0;
      for (const WeightTable::Tap& tap : rows_.taps(y)) sum += tap.weight * 1.0;
      std::fill(alpha, alpha + kSide, sum);
    } else {
      std::fill(alpha, alpha + kSide, 0.0);
      for (const WeightTable::Tap& tap : rows_.taps(y)) {
        for (int x = 0; x < kSide; ++x) alpha[x] += tap.weight * columnAlpha_[x];
      }
    }
    const double* sums = &sums_[y * rowLength];
    const double* colours[3];
    for (int c = 0; c < 3; ++c) colours[c] = sums + (channels_ == 1 ? 0 : c) * kSide;
    verticalPass_->finishRow(colours, alpha, rows_.inverseTotal(y),
                             destination.data() + std::size_t(y) * kSide * 4);
  }
}

}  // namespace photo_scorer
