// The horizontal pass of the resampling over a block of eight source rows: the
// rows' 16-bit source values, weighted over each destination column's taps in
// 64-bit floats.
//
// The eight rows are computed side by side, one per vector lane; every lane keeps
// its own sums in tap order, so the lanes share only the weights and the results
// are those of one row at a time. Pure functions of their arguments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jpeg/jpeg.h"
#include "resample/vector_instructions.h"
#include "resample/weight_table.h"

namespace photo_scorer {

inline constexpr int kBlockRows = 8;

struct HorizontalJob {
  const WeightTable* columns;
  // Each plane's samples of the block with the rows interleaved: column k of row
  // j at [k * kBlockRows + j]. The first plane is padded to a multiple of four
  // columns.
  const std::uint8_t* planes[4];
  // Scratch for the source values: a ring of ringColumns columns of
  // kHorizontalValuesPerColumn doubles. ringColumns is a power of two at least
  // four more than the most taps of a destination column.
  double* values;
  int ringColumns;
  // Out: the results, [row][channel][destination column], one channel for Gray
  // (its three are equal), three for the others.
  double* results;
};

inline constexpr std::size_t kHorizontalValuesPerColumn = 3 * kBlockRows;

using HorizontalPass = void (*)(const HorizontalJob& job);

// The pass for the layout's kind and plane ratios, in the given build, which the
// processor must run.
HorizontalPass horizontalPassFor(const DecodedLayout& layout,
                                 VectorInstructions instructions = bestVectorInstructions());

// Interleaves `columns` samples of eight rows into out[k * kBlockRows + j].
void interleaveRows(const std::uint8_t* const rows[kBlockRows], std::size_t columns,
                    std::uint8_t* out);

}  // namespace photo_scorer
