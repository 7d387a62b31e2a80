// Shared by the model and scorer tests that load the real ONNX Runtime and the test models.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/model.h"

namespace photo_scorer {

// The path of a model made by tests/fixtures/make_models.py.
inline std::string modelPath(const std::string& name) {
  return std::string(FIXTURES_DIR) + "/models/" + name + ".onnx";
}

// One runtime for the whole test binary, as in the service.
inline const OrtRuntime& sharedRuntime() {
  static std::unique_ptr<OrtRuntime> runtime = [] {
    Result<std::unique_ptr<OrtRuntime>> started = OrtRuntime::start(ORT_LIBRARY);
    if (!started) std::abort();
    return std::move(*started);
  }();
  return *runtime;
}

// A full input tensor of zeros whose first values are `head`: the echo models
// give those values back as their output.
inline std::vector<float> tensorStartingWith(const std::vector<float>& head) {
  std::vector<float> tensor(150528, 0.0f);
  std::copy(head.begin(), head.end(), tensor.begin());
  return tensor;
}

}  // namespace photo_scorer
