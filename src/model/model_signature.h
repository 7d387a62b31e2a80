// What a model takes and gives: the name, element type and shape of each of its
// inputs and outputs, as its inference session reports them. Read to check a model
// before it is used, never while scoring.
#pragma once

#include <onnxruntime_c_api.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/common.h"
#include "model/ort_runtime.h"

namespace photo_scorer {

struct TensorSignature {
  std::string name;
  // "float", "uint8", ...; "not a tensor" for a sequence or a map.
  std::string elementType;
  bool isFloat = false;
  // -1 for a dimension the model leaves open.
  std::vector<std::int64_t> shape;
};

struct ModelSignature {
  std::vector<TensorSignature> inputs;
  std::vector<TensorSignature> outputs;
};

// Reads the signature of `session`, made by `runtime`.
Result<ModelSignature> readModelSignature(const OrtRuntime& runtime, const OrtSession& session);

// "[1,3,224,224]", "?" for an open dimension.
std::string dimensionsText(std::span<const std::int64_t> shape);

}  // namespace photo_scorer
