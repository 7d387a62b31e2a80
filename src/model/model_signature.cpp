/*
 * Reads the inputs and outputs of a loaded session through ONNX Runtime's C API and copies the
 * name, element type and shape of each into a ModelSignature. readModelSignature runs readTensors
 * once for the inputs and once for the outputs; that asks for the count and calls readTensor for
 * each index in order. The first failing call ends the whole read, and its status becomes an Error
 * with a prefix that says what was being read. dimensionsText stands apart from this path and
 * turns a shape into text.
 */
#include "model/model_signature.h"

#include <memory>

namespace photo_scorer {

namespace {

using OrtTypeInfoPtr = OrtOwned<OrtTypeInfo, &OrtApi::ReleaseTypeInfo>;

// A type without a case of its own comes out with its enum number, so a message can still tell
// such types apart: uint16, number 4, gives "element type 4".
std::string elementTypeName(ONNXTensorElementDataType type) {
  switch (type) {
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT:
      return "float";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE:
      return "double";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16:
      return "float16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_BFLOAT16:
      return "bfloat16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT8:
      return "uint8";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT8:
      return "int8";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32:
      return "int32";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64:
      return "int64";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_BOOL:
      return "bool";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_STRING:
      return "string";
    default:
      return "element type " + std::to_string(static_cast<int>(type));
  }
}

// The name, type and shape of input or output `index`.
Result<TensorSignature> readTensor(const OrtRuntime::Library& runtime, const OrtSession& session,
                                   bool input, std::size_t index) {
  const OrtApi& api = runtime.api();
  // takeError releases the status, so a status handed to this lambda must not be used or released
  // again. With "names" the message starts "cannot read the model's names: ".
  auto failure = [&](const char* what, OrtStatus* status) {
    return std::unexpected(Error::wrap(std::string("cannot read the model's ") + what + ": ",
                                       runtime.takeError(status)));
  };
  OrtAllocator* allocator = nullptr;
  if (OrtStatus* status = api.GetAllocatorWithDefaultOptions(&allocator)) {
    return failure("names", status);
  }
  char* rawName = nullptr;
  OrtStatus* nameStatus = input ? api.SessionGetInputName(&session, index, allocator, &rawName)
                                : api.SessionGetOutputName(&session, index, allocator, &rawName);
  if (nameStatus != nullptr) return failure("names", nameStatus);
  TensorSignature tensor;
  // The runtime allocated the name, so it is copied here before the buffer goes back to the same
  // allocator. If freeing fails, the copy is still good: that status is only released, and the
  // read goes on.
  tensor.name = rawName;
  if (OrtStatus* status = api.AllocatorFree(allocator, rawName)) api.ReleaseStatus(status);

  OrtTypeInfo* rawType = nullptr;
  OrtStatus* typeStatus = input ? api.SessionGetInputTypeInfo(&session, index, &rawType)
                                : api.SessionGetOutputTypeInfo(&session, index, &rawType);
  if (typeStatus != nullptr) return failure("types", typeStatus);
  // From here each return releases the type info. The tensor info obtained below points into it,
  // so it has no owner of its own and must not outlive this one.
  OrtTypeInfoPtr type(rawType, {&api});
  const OrtTensorTypeAndShapeInfo* info = nullptr;
  if (OrtStatus* status = api.CastTypeInfoToTensorInfo(type.get(), &info)) {
    return failure("types", status);
  }
  // For a sequence or a map the cast succeeds but leaves the pointer null. That is no failure: the
  // entry keeps its name, and its shape stays empty.
  if (info == nullptr) {
    tensor.elementType = "not a tensor";
    return tensor;
  }
  ONNXTensorElementDataType elementType = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  if (OrtStatus* status = api.GetTensorElementType(info, &elementType)) {
    return failure("types", status);
  }
  tensor.elementType = elementTypeName(elementType);
  // True for 32-bit float alone; float16, bfloat16 and double give false.
  tensor.isFloat = elementType == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT;
  std::size_t dimsCount = 0;
  if (OrtStatus* status = api.GetDimensionsCount(info, &dimsCount)) {
    return failure("shapes", status);
  }
  // GetDimensions writes into memory the caller provides, so the vector must have its full size
  // first. A scalar has zero dimensions and keeps an empty shape.
  tensor.shape.resize(dimsCount);
  if (OrtStatus* status = api.GetDimensions(info, tensor.shape.data(), dimsCount)) {
    return failure("shapes", status);
  }
  return tensor;
}

Result<std::vector<TensorSignature>> readTensors(const OrtRuntime::Library& runtime,
                                                 const OrtSession& session, bool input) {
  const OrtApi& api = runtime.api();
  std::size_t count = 0;
  OrtStatus* status = input ? api.SessionGetInputCount(&session, &count)
                            : api.SessionGetOutputCount(&session, &count);
  if (status != nullptr) {
    return std::unexpected(
        Error::wrap("cannot count the model's inputs and outputs: ", runtime.takeError(status)));
  }
  std::vector<TensorSignature> tensors;
  for (std::size_t i = 0; i < count; ++i) {
    auto tensor = readTensor(runtime, session, input, i);
    if (!tensor) return std::unexpected(tensor.error());
    tensors.push_back(std::move(*tensor));
  }
  return tensors;
}

}  // namespace

Result<ModelSignature> readModelSignature(const OrtRuntime::Library& runtime,
                                          const OrtSession& session) {
  ModelSignature signature;
  auto inputs = readTensors(runtime, session, true);
  if (!inputs) return std::unexpected(inputs.error());
  auto outputs = readTensors(runtime, session, false);
  if (!outputs) return std::unexpected(outputs.error());
  signature.inputs = std::move(*inputs);
  signature.outputs = std::move(*outputs);
  return signature;
}

// A negative dimension is one the model leaves open and is shown as a question mark: {-1, 3, 224,
// 224} gives "[?,3,224,224]", and an empty shape gives "[]".
std::string dimensionsText(std::span<const std::int64_t> shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) text += ',';
    text += shape[i] < 0 ? "?" : std::to_string(shape[i]);
  }
  return text + "]";
}

}  // namespace photo_scorer
