// model: the aesthetic model, run through ONNX Runtime loaded from a shared
// library at run time (OrtRuntime). It opens an inference session on a model
// file, runs it on one input tensor and gives the mean rating of its output; it
// also reads what a model takes and gives (ModelSignature), to check a model
// before it is used. The names and shape of what the service feeds the model and
// reads from it are defined here alone.
//
// Threads: an OrtRuntime is built before any thread uses it and only read
// afterwards, so its accessors are safe from any thread. A ModelSession belongs to
// one thread at a time (in the service, the scorer's worker), and must be gone
// before its OrtRuntime is destroyed. meanScore is a pure function.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"

// ONNX Runtime's inference session, known whole only to this folder's files.
struct OrtSession;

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

// OrtRuntime: ONNX Runtime loaded from a shared library at run time, with one
// environment and one CPU memory info used for every input tensor. Destroying it
// releases them and unloads the library, so every session must be gone first.
class OrtRuntime {
 public:
  // Loads the library at `libPath` and makes the environment and the memory info,
  // with the runtime's telemetry turned off: nothing it does leaves the machine.
  // Sets ORT_DISABLE_TELEMETRY in the process environment unless already set, so
  // it must run before other threads start.
  static Result<std::unique_ptr<OrtRuntime>> start(const std::string& libPath);

  OrtRuntime(const OrtRuntime&) = delete;
  OrtRuntime& operator=(const OrtRuntime&) = delete;
  ~OrtRuntime();

  // The loaded library, its API table, environment and memory info (ort_runtime.h),
  // through which this folder's files call ONNX Runtime.
  class Library;
  const Library& library() const { return *library_; }

 private:
  explicit OrtRuntime(std::unique_ptr<Library> library);

  std::unique_ptr<Library> library_;
};

// What a model takes and gives: the name, element type and shape of each of its
// inputs and outputs, as its inference session reports them. Read to check a model
// before it is used, never while scoring.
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

// "[1,3,224,224]", "?" for an open dimension.
std::string dimensionsText(std::span<const std::int64_t> shape);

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
  Result<ModelSignature> signature() const;

 private:
  // Releases the session through the runtime that made it.
  struct Release {
    const OrtRuntime* runtime;
    void operator()(OrtSession* session) const;
  };

  ModelSession(const OrtRuntime& runtime, OrtSession* session)
      : runtime_(&runtime), session_(session, {&runtime}) {}

  const OrtRuntime* runtime_;
  std::unique_ptr<OrtSession, Release> session_;
};

}  // namespace photo_scorer
