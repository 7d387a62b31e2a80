// For harnesses only: a benchmark that calls ONNX Runtime's C API itself, on the
// runtime that the model code loaded, reaches its API table, environment and
// memory info here. The program's own code goes through model.h alone.
#pragma once

#include <onnxruntime_c_api.h>

#include "common/common.h"
#include "model/model.h"

namespace photo_scorer {

const OrtApi& ortApi(const OrtRuntime& runtime);
const OrtEnv* ortEnv(const OrtRuntime& runtime);
const OrtMemoryInfo* ortMemoryInfo(const OrtRuntime& runtime);
// The runtime's text for a failed status; the status is released.
Error takeOrtError(const OrtRuntime& runtime, OrtStatus* status);

}  // namespace photo_scorer
