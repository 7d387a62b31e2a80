// One ONNX Runtime session on a model, run through the C API with nothing around
// it: the inference part of a photo's floor. Failures throw, which ends the
// benchmark program with the reason.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "common/common.h"
#include "model/model.h"
#include "model/model_harness.h"

namespace photo_scorer {

class BareSession {
 public:
  // A session with default options on the model bytes, fed from `input`, which
  // must hold kTensorSize values and outlive the session.
  BareSession(std::span<const std::uint8_t> model, std::vector<float>& input) {
    Result<std::unique_ptr<OrtRuntime>> started = OrtRuntime::start(ORT_LIBRARY);
    if (!started) throw std::runtime_error(started.error().message());
    runtime_ = std::move(*started);
    const OrtApi& api = ortApi(*runtime_);
    OrtSessionOptions* options = nullptr;
    check(api.CreateSessionOptions(&options));
    check(api.CreateSessionFromArray(ortEnv(*runtime_), model.data(), model.size(), options,
                                     &session_));
    api.ReleaseSessionOptions(options);
    check(api.CreateTensorWithDataAsOrtValue(ortMemoryInfo(*runtime_), input.data(),
                                             kTensorSize * sizeof(float), kModelInputShape.data(),
                                             kModelInputShape.size(),
                                             ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &input_));
  }
  ~BareSession() {
    ortApi(*runtime_).ReleaseValue(input_);
    ortApi(*runtime_).ReleaseSession(session_);
  }

  BareSession(const BareSession&) = delete;
  BareSession& operator=(const BareSession&) = delete;

  void run() {
    const char* const inputNames[] = {kModelInputName};
    const char* const outputNames[] = {kModelOutputName};
    OrtValue* output = nullptr;
    check(
        ortApi(*runtime_).Run(session_, nullptr, inputNames, &input_, 1, outputNames, 1, &output));
    ortApi(*runtime_).ReleaseValue(output);
  }

 private:
  void check(OrtStatus* status) {
    if (status != nullptr) throw std::runtime_error(takeOrtError(*runtime_, status).message());
  }

  std::unique_ptr<OrtRuntime> runtime_;
  OrtSession* session_ = nullptr;
  OrtValue* input_ = nullptr;
};

}  // namespace photo_scorer
