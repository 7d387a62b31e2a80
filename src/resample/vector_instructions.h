// VectorInstructions: the instruction sets that the resampler's vector code is
// built for (vector_builds.inc), and which of them this processor runs.
//
// Every build does the same IEEE operations in the same order, so every build
// gives the same bits. The build is chosen at run time, once per photo, rather
// than by the loader's resolvers of target_clones, which run before
// ThreadSanitizer's runtime exists and crash such builds at load.
#pragma once

namespace photo_scorer {

enum class VectorInstructions { kPortable, kAvx2, kAvx512 };

// The widest build this processor runs.
VectorInstructions bestVectorInstructions();
bool processorRuns(VectorInstructions instructions);

// The one of the three builds' values that `instructions` names.
template <typename T>
T valueOfBuild(VectorInstructions instructions, T portable, T avx2, T avx512) {
  switch (instructions) {
    case VectorInstructions::kAvx512:
      return avx512;
    case VectorInstructions::kAvx2:
      return avx2;
    case VectorInstructions::kPortable:
      break;
  }
  return portable;
}

}  // namespace photo_scorer
