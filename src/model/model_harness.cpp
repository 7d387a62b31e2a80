/*
 * Hands out the API table, environment and memory info owned by an OrtRuntime. The references and
 * pointers are borrowed, so they must not be used after that runtime is destroyed.
 */
#include "model/model_harness.h"

#include "model/ort_runtime.h"

namespace photo_scorer {

const OrtApi& ortApi(const OrtRuntime& runtime) { return runtime.library().api(); }

const OrtEnv* ortEnv(const OrtRuntime& runtime) { return runtime.library().env(); }

const OrtMemoryInfo* ortMemoryInfo(const OrtRuntime& runtime) {
  return runtime.library().memoryInfo();
}

Error takeOrtError(const OrtRuntime& runtime, OrtStatus* status) {
  return runtime.library().takeError(status);
}

}  // namespace photo_scorer
