/*
 * Builds an ONNX Runtime session from a model file's bytes and runs it on one input tensor. A run
 * goes through runOnce, which makes the output value, and readOutput, which checks that value and
 * gives a view of its floats; the caller then averages or copies them while the value is still
 * alive. Each raw handle from the C API passes into an owning pointer soon after the call that
 * made it, so that early returns release it. A failed status goes to takeError, and its text is
 * wrapped in the context of the failed step.
 */
#include <cstdint>
#include <limits>
#include <vector>

#include "common/common.h"
#include "model/model.h"
#include "model/model_signature.h"
#include "model/ort_runtime.h"
#include "platform/platform.h"

namespace photo_scorer {

namespace {

Error outputError(Error cause) { return Error::wrap(kOutputUnreadable, std::move(cause)); }

// The messages nest from the outside in: output unreadable, then invalid shape, then the cause.
Error shapeError(Error cause) {
  return outputError(Error::wrap(kInvalidTensorShape, std::move(cause)));
}

// The number of elements of a tensor with `dims`: each must be above 0 and their
// product must fit a signed 64-bit integer.
Result<std::int64_t> elementCount(std::span<const std::int64_t> dims) {
  // A tensor without dimensions would be a scalar with one element; it is refused here and not
  // counted as 1.
  if (dims.empty()) return std::unexpected(shapeError(Error(kShapeWithoutDimensions)));
  std::int64_t count = 1;
  for (std::size_t i = 0; i < dims.size(); ++i) {
    if (dims[i] <= 0) {
      return std::unexpected(shapeError(Error(invalidDimensionError(i, dims[i]))));
    }
    // Dividing the limit tests the product without computing it, since signed overflow is
    // undefined. With a count of 2^62 and a dimension of 2, the limit divided by 2 is 2^62 - 1,
    // which is less than the count, so the shape is refused. The check above keeps the divisor
    // from being 0.
    if (count > std::numeric_limits<std::int64_t>::max() / dims[i]) {
      return std::unexpected(shapeError(Error(kShapeSizeOverflows)));
    }
    count *= dims[i];
  }
  return count;
}

// The values of the output tensor, read in place in ONNX Runtime's buffer.
Result<std::span<const float>> readOutput(const OrtRuntime::Library& runtime, OrtValue* output) {
  const OrtApi& api = runtime.api();
  OrtTensorTypeAndShapeInfo* rawInfo = nullptr;
  if (OrtStatus* status = api.GetTensorTypeAndShape(output, &rawInfo)) {
    return std::unexpected(
        outputError(Error::wrap(kOutputTypeAndShapeFailed, runtime.takeError(status))));
  }
  // Owned from here on, so each error return below releases the info.
  OrtTypeAndShapePtr info(rawInfo, {&api});

  auto shapeReadError = [&](std::string_view context, OrtStatus* status) {
    return outputError(
        Error::wrap(kOutputShapeFailed, Error::wrap(context, runtime.takeError(status))));
  };
  std::size_t dimsCount = 0;
  if (OrtStatus* status = api.GetDimensionsCount(info.get(), &dimsCount)) {
    return std::unexpected(shapeReadError(kDimensionCountFailed, status));
  }
  // GetDimensions fills a buffer of the caller's, so the count has to be read first to size it.
  std::vector<std::int64_t> dims(dimsCount);
  if (OrtStatus* status = api.GetDimensions(info.get(), dims.data(), dims.size())) {
    return std::unexpected(shapeReadError(kDimensionsFailed, status));
  }
  ONNXTensorElementDataType elementType = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  if (OrtStatus* status = api.GetTensorElementType(info.get(), &elementType)) {
    return std::unexpected(outputError(Error::wrap(kElementTypeFailed, runtime.takeError(status))));
  }
  info.reset();

  void* data = nullptr;
  if (OrtStatus* status = api.GetTensorMutableData(output, &data)) {
    return std::unexpected(outputError(Error::wrap(kMutableDataFailed, runtime.takeError(status))));
  }
  // The shape is judged before the element type, so an output that is wrong in both is reported
  // for its shape.
  Result<std::int64_t> count = elementCount(dims);
  if (!count) return std::unexpected(count.error());
  if (elementType != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
    return std::unexpected(
        outputError(Error(outputNotFloatError(elementType, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT))));
  }
  // The cast is valid only because the element type was checked just above. The span owns nothing
  // and dangles once `output` is released, so callers must keep that value until they have
  // finished with it.
  return std::span<const float>(static_cast<const float*>(data), static_cast<std::size_t>(*count));
}

// Runs the model on `input`; the output value, never null.
Result<OrtValuePtr> runOnce(const OrtRuntime::Library& runtime, OrtSession* session,
                            std::span<float> input) {
  const OrtApi& api = runtime.api();
  // A longer input is accepted, but only its first kTensorSize values are used. A shorter one
  // would let the runtime read past its end.
  if (input.size() < kTensorSize) {
    return std::unexpected(Error(shortInputError(kModelInputShape, kTensorSize, input.size())));
  }

  OrtValue* rawInput = nullptr;
  // The tensor wraps the caller's buffer without copying it, so `input` must stay in place until
  // the run is over. The length is given in bytes, not in elements.
  if (OrtStatus* status = api.CreateTensorWithDataAsOrtValue(
          runtime.memoryInfo(), input.data(), kTensorSize * sizeof(float), kModelInputShape.data(),
          kModelInputShape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &rawInput)) {
    Error cause = runtime.takeError(status);
    return std::unexpected(Error(kInputTensorFailed + cause.message()));
  }
  OrtValuePtr inputValue(rawInput, {&api});

  const char* const inputNames[] = {kModelInputName};
  const char* const outputNames[] = {kModelOutputName};
  const OrtValue* inputs[] = {inputValue.get()};
  OrtValue* rawOutput = nullptr;
  // The null output slot asks the runtime to allocate the result, and ownership of it passes to
  // this function.
  OrtStatus* status = api.Run(session, nullptr, inputNames, inputs, 1, outputNames, 1, &rawOutput);
  // Wrapped before the status is looked at, so whatever the run left in the slot is released on
  // the error path too.
  OrtValuePtr output(rawOutput, {&api});
  inputValue.reset();
  if (status != nullptr) {
    return std::unexpected(Error::wrap(kSessionRunFailed, runtime.takeError(status)));
  }
  // Guards the promise of a non-null result even when the run reports success without giving a
  // value.
  if (output == nullptr) return std::unexpected(Error(kNoOutputTensor));
  return output;
}

}  // namespace

Result<std::string> readModelFile(const std::string& modelPath) {
  Result<std::string> model = readFile(modelPath);
  if (!model) return std::unexpected(Error::wrap(modelReadError(modelPath), model.error()));
  return model;
}

Result<ModelSession> ModelSession::open(const OrtRuntime& runtime, const std::string& modelPath) {
  Result<std::string> model = readModelFile(modelPath);
  if (!model) return std::unexpected(model.error());
  // The bytes live only until this returns, so the session must not be built with options that
  // make it use them in place.
  return fromBytes(runtime, modelPath, *model);
}

Result<ModelSession> ModelSession::fromBytes(const OrtRuntime& runtime,
                                             const std::string& modelPath, std::string_view bytes) {
  const OrtRuntime::Library& library = runtime.library();
  const OrtApi& api = library.api();
  auto sessionError = [&](Error cause) {
    return Error::wrap(sessionCreateError(modelPath),
                       Error::wrap(kCSessionFailed, std::move(cause)));
  };
  // Caught before any runtime object is made, so an empty model file gets an error of its own with
  // the same outer context as the other failures.
  if (bytes.empty()) return std::unexpected(sessionError(Error(kMissingOnnxData)));

  OrtSessionOptions* rawOptions = nullptr;
  if (OrtStatus* status = api.CreateSessionOptions(&rawOptions)) {
    return std::unexpected(sessionError(library.takeError(status)));
  }
  OrtSessionOptionsPtr options(rawOptions, {&api});
  OrtSession* rawSession = nullptr;
  OrtStatus* status = api.CreateSessionFromArray(library.env(), bytes.data(), bytes.size(),
                                                 options.get(), &rawSession);
  // The options are needed only for creating the session and are released whether or not that
  // succeeded.
  options.reset();
  if (status != nullptr) return std::unexpected(sessionError(library.takeError(status)));
  // The session takes ownership of the raw handle and keeps a pointer to `runtime`, which it needs
  // again to release it.
  return ModelSession(runtime, rawSession);
}

Result<float> ModelSession::run(std::span<float> input) {
  const OrtRuntime::Library& library = runtime_->library();
  Result<OrtValuePtr> output = runOnce(library, session_.get(), input);
  if (!output) return std::unexpected(output.error());
  Result<std::span<const float>> values = readOutput(library, output->get());
  if (!values) return std::unexpected(values.error());
  // The mean is computed while `output` still owns the buffer behind `values`; only the number
  // leaves this method.
  return meanScore(*values);
}

Result<std::vector<float>> ModelSession::outputValues(std::span<float> input) {
  const OrtRuntime::Library& library = runtime_->library();
  Result<OrtValuePtr> output = runOnce(library, session_.get(), input);
  if (!output) return std::unexpected(output.error());
  Result<std::span<const float>> values = readOutput(library, output->get());
  if (!values) return std::unexpected(values.error());
  // Copied because the buffer is released with `output` on return, and a span to it would dangle.
  return std::vector<float>(values->begin(), values->end());
}

Result<ModelSignature> ModelSession::signature() const {
  return readModelSignature(runtime_->library(), *session_);
}

// unique_ptr does not call this for a null pointer, so a session that was moved from releases
// nothing. The runtime is used here, which is why it must outlive the session.
void ModelSession::Release::operator()(OrtSession* session) const {
  runtime->library().api().ReleaseSession(session);
}

}  // namespace photo_scorer
