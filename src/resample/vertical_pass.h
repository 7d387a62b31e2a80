// The vertical side of the resampling, built for each instruction set as the
// horizontal pass is: adding one source row's horizontal results into the sums of
// a destination row, and turning a destination row's sums into its pixels.
//
// Each sum takes its own terms, so the vector width changes nothing and every
// build gives the same bits. Pure functions of their arguments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resample/vector_instructions.h"

namespace photo_scorer {

struct VerticalPass {
  // sums[i] = (first ? 0 : sums[i]) + weight * values[i] for i below count, a
  // multiple of eight; 0 + x is x for these non-negative terms.
  void (*addWeighted)(double* sums, const double* values, double weight, bool first,
                      std::size_t count);
  // One destination row of 224 pixels from its vertical sums: each colour lowered to
  // alpha where it exceeds it (the destination is not premultiplied); then each
  // sum's 16-bit value q = (sum x inverse total) x 65535 + 0.5, truncated and
  // clamped, and its high byte, stored R, G, B, A per pixel.
  void (*finishRow)(const double* const colours[3], const double* alpha, double inverseTotal,
                    std::uint8_t* pixels);
};

// The steps in the given build, which the processor must run.
const VerticalPass& verticalPassFor(VectorInstructions instructions = bestVectorInstructions());

}  // namespace photo_scorer
