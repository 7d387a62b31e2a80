/*
 * Builds the vertical pass for portable code, AVX2 and AVX-512, and hands out the build that
 * matches the given vector instructions.
 */
#include "scorer/vertical_pass.h"

#include "scorer/tensor_shape.h"

namespace {

constexpr int kSide = static_cast<int>(kTensorSide);

}  // namespace

#define VECTOR_KERNEL "scorer/vertical_pass_kernel.inc"
#include "scorer/vector_builds.inc"
#undef VECTOR_KERNEL

const VerticalPass& verticalPassFor(VectorInstructions instructions) {
  return *valueOfBuild(instructions, &portable::kVerticalPass, &avx2::kVerticalPass,
                       &avx512::kVerticalPass);
}
