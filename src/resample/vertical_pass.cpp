/*
 * Compiles one vertical-pass kernel into a namespace per instruction set and picks among the
 * resulting tables at run time.
 */
#include "resample/vertical_pass.h"

#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/common.h"
#include "resample/grid_side.h"

namespace photo_scorer {

#define VECTOR_KERNEL "resample/vertical_pass_kernel.inc"
#include "resample/vector_builds.inc"
#undef VECTOR_KERNEL

const VerticalPass& verticalPassFor(VectorInstructions instructions) {
  // Addresses are passed because valueOfBuild takes and returns by value: a copied table would
  // leave the returned reference dangling.
  return *valueOfBuild(instructions, &portable::kVerticalPass, &avx2::kVerticalPass,
                       &avx512::kVerticalPass);
}

}  // namespace photo_scorer
