// model: the aesthetic model, run through ONNX Runtime loaded from a shared
// library at run time (OrtRuntime, ort_runtime.h). It opens an inference session
// on a model file, runs it on one input tensor and gives the mean rating of its
// output; it also reads what a model takes and gives (ModelSignature,
// model_signature.h), to check a model before it is used. The names and shape of
// what the service feeds the model and reads from it are defined here alone.
//
// Threads: an OrtRuntime is built before any thread uses it and only read
// afterwards, so its accessors are safe from any thread. A ModelSession belongs to
// one thread at a time (in the service, the scorer's worker), and must be gone
// before its OrtRuntime is destroyed. meanScore is a pure function.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "model/model_signature.h"
#include "model/ort_runtime.h"

namespace photo_scorer {

// The model's one input: float32 of shape kModelInputShape (NCHW).
inline constexpr char kModelInputName[] = "input";
inline constexpr std::array<std::int64_t, 4> kModelInputShape = {1, kTensorChannels, kTensorSide,
                                                                 kTensorSide};
// The model's output: float32, the probabilities of the ratings 1, 2, 3 and so on.
inline constexpr char kModelOutputName[] = "predictions";

// The weighted sum of the model's output: sum of (i + 1) * values[i], in float32.
float meanScore(std::span<const float> values);

// The whole model file, or why it cannot be read ("Error reading PATH: REASON").
Result<std::string> readModelFile(const std::string& modelPath);

// ModelSession: the inference session on one model file, and the model runs on it.
class ModelSession {
 public:
  // Reads the whole model file and builds a session on it with default options.
  static Result<ModelSession> open(const OrtRuntime& runtime, const std::string& modelPath);
  // Builds the session on `bytes`, the contents of the model file at `modelPath`,
  // which errors name; for a caller that needs the bytes too.
  static Result<ModelSession> fromBytes(const OrtRuntime& runtime, const std::string& modelPath,
                                        std::string_view bytes);

  // The mean rating that the model gives for one input tensor. The input is lent to
  // ONNX Runtime in place and the output is read in place; every value made for the
  // run is released before returning.
  Result<float> run(std::span<float> input);

  // The model's output values for one input tensor, copied out of ONNX Runtime's
  // buffer: what run averages into the mean rating.
  Result<std::vector<float>> outputValues(std::span<float> input);

  // The model's inputs and outputs, for checking a model before it is used.
  Result<ModelSignature> signature() const {
    return readModelSignature(*runtime_, *session_);
  }

 private:
  ModelSession(const OrtRuntime& runtime, OrtSessionPtr session)
      : runtime_(&runtime), session_(std::move(session)) {}

  // Runs the model on `input`; the output value, never null.
  Result<OrtValuePtr> runOnce(std::span<float> input);

  const OrtRuntime* runtime_;
  OrtSessionPtr session_;
};

}  // namespace photo_scorer
