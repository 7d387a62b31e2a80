/*
 * Asks the processor at run time which instruction sets it has, and settles on the widest build it
 * can run, else the portable one.
 */
#include "resample/vector_instructions.h"

#include <initializer_list>

namespace photo_scorer {

bool processorRuns(VectorInstructions instructions) {
  switch (instructions) {
    case VectorInstructions::kPortable:
      return true;
#if defined(__x86_64__)
    case VectorInstructions::kAvx2:
      return __builtin_cpu_supports("avx2");
    case VectorInstructions::kAvx512:
      // Both are needed: the horizontal pass's AVX-512 build is compiled for avx2 and avx512f
      // together.
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f");
#else
    default:
      return false;
#endif
  }
  return false;
}

VectorInstructions bestVectorInstructions() {
  for (VectorInstructions instructions : {VectorInstructions::kAvx512, VectorInstructions::kAvx2}) {
    if (processorRuns(instructions)) return instructions;
  }
  return VectorInstructions::kPortable;
}

}  // namespace photo_scorer
