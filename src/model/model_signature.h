// Reading a model's signature (model.h) from its inference session.
#pragma once

#include <onnxruntime_c_api.h>

#include "common/common.h"
#include "model/model.h"
#include "model/ort_runtime.h"

namespace photo_scorer {

// Reads the signature of `session`, made by `runtime`.
Result<ModelSignature> readModelSignature(const OrtRuntime::Library& runtime,
                                          const OrtSession& session);

}  // namespace photo_scorer
