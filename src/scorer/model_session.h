// ModelSession: the inference session on one model file, and the model runs on it.
//
// A session belongs to the scorer's worker alone: Run is not safe to call from two
// threads at once. The session must be gone before its OrtRuntime is destroyed.
#pragma once

#include <span>
#include <string>

#include "common/error.h"
#include "scorer/job_runner.h"
#include "scorer/model_signature.h"
#include "scorer/ort_runtime.h"

namespace photo_scorer {

class ModelSession : public JobRunner {
 public:
  // Reads the whole model file and builds a session on it with default options.
  static Result<ModelSession> open(const OrtRuntime& runtime, const std::string& modelPath);

  // The mean rating that the model gives for one input tensor. The input is lent to
  // ONNX Runtime in place and the output is read in place; every value made for the
  // run is released before returning.
  Result<float> run(std::span<float> input) override;

  // The model's inputs and outputs, for checking a model before it is used.
  Result<ModelSignature> signature() const {
    return readModelSignature(*runtime_, *session_);
  }

 private:
  ModelSession(const OrtRuntime& runtime, OrtSessionPtr session)
      : runtime_(&runtime), session_(std::move(session)) {}

  const OrtRuntime* runtime_;
  OrtSessionPtr session_;
};

}  // namespace photo_scorer
