#include "client/model_check.h"

#include <cstdint>
#include <span>
#include <vector>

#include "client/check_picture.h"
#include "client/printf_text.h"
#include "model/model.h"
#include "scorer/scorer.h"

namespace photo_scorer {

namespace {

std::string describe(const TensorSignature& tensor) {
  return "  " + tensor.name + "  " + tensor.elementType + " " + dimensionsText(tensor.shape) + "\n";
}

const TensorSignature* find(const std::vector<TensorSignature>& tensors, const char* name) {
  for (const TensorSignature& tensor : tensors) {
    if (tensor.name == name) return &tensor;
  }
  return nullptr;
}

// A dimension the model leaves open takes whatever the service gives it.
bool shapeTakes(const std::vector<std::int64_t>& shape, std::span<const std::int64_t> given) {
  if (shape.size() != given.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] >= 0 && shape[i] != given[i]) return false;
  }
  return true;
}

// The number of ratings of an output such as [1,10], [?,10] or [10]: its last
// dimension, when every one before it is a batch of one.
std::int64_t ratingCount(const std::vector<std::int64_t>& shape) {
  if (shape.empty() || shape.back() < 2) return 0;
  for (std::size_t i = 0; i + 1 < shape.size(); ++i) {
    if (shape[i] != 1 && shape[i] >= 0) return 0;
  }
  return shape.back();
}

// The reasons the model does not fit the service; empty when it fits.
std::vector<std::string> misfits(const ModelSignature& signature, std::int64_t& ratings) {
  std::vector<std::string> reasons;
  const TensorSignature* input = find(signature.inputs, kModelInputName);
  if (input == nullptr) {
    reasons.push_back(printfText("it has no input named \"%s\"", kModelInputName));
  } else if (!input->isFloat || !shapeTakes(input->shape, kModelInputShape)) {
    reasons.push_back(printfText("its input \"%s\" is ", kModelInputName) + input->elementType +
                      " " + dimensionsText(input->shape) + ", not float " +
                      dimensionsText(kModelInputShape));
  }
  if (signature.inputs.size() > 1) {
    reasons.push_back("it wants " + std::to_string(signature.inputs.size()) +
                      " inputs; the service gives it one");
  }
  const TensorSignature* output = find(signature.outputs, kModelOutputName);
  ratings = output != nullptr ? ratingCount(output->shape) : 0;
  if (output == nullptr) {
    reasons.push_back(printfText("it has no output named \"%s\"", kModelOutputName));
  } else if (!output->isFloat || ratings == 0) {
    reasons.push_back(printfText("its output \"%s\" is ", kModelOutputName) + output->elementType +
                      " " + dimensionsText(output->shape) +
                      ", not float [1,N]: the probabilities of the ratings 1 to N");
  }
  return reasons;
}

}  // namespace

Result<ModelCheck> checkModel(const std::string& modelPath, const std::string& libPath) {
  auto runtime = OrtRuntime::start(libPath);
  if (!runtime) return std::unexpected(runtime.error());
  auto session = ModelSession::open(**runtime, modelPath);
  if (!session) return std::unexpected(session.error());
  auto signature = session->signature();
  if (!signature) return std::unexpected(signature.error());

  ModelCheck check;
  check.report = "model: " + modelPath + "\ninputs:\n";
  for (const TensorSignature& tensor : signature->inputs) check.report += describe(tensor);
  check.report += "outputs:\n";
  for (const TensorSignature& tensor : signature->outputs) check.report += describe(tensor);

  std::int64_t ratings = 0;
  std::vector<std::string> reasons = misfits(*signature, ratings);
  if (reasons.empty()) {
    auto picture = drawCheckPicture();
    if (!picture) return std::unexpected(picture.error());
    auto tensor = preprocessImage(std::span(reinterpret_cast<const std::uint8_t*>(picture->data()),
                                            picture->size()));
    if (!tensor) return std::unexpected(tensor.error());
    auto score = session->run(*tensor);
    if (!score) {
      reasons.push_back("scoring the built-in picture failed: " + score.error().message());
    } else {
      check.report += printfText("built-in picture (%dx%d): score %.2f\n", kCheckPictureWidth,
                                 kCheckPictureHeight, *score);
      // The mean of a distribution over the ratings 1..N lies between 1 and N.
      if (!(*score >= 1 && *score <= static_cast<float>(ratings))) {
        reasons.push_back(
            printfText("the score is not between 1 and %lld: \"%s\" does not hold "
                       "probabilities (is the final softmax missing?)",
                       static_cast<long long>(ratings), kModelOutputName));
      }
    }
  }
  check.fits = reasons.empty();
  if (check.fits) {
    check.report +=
        printfText("fits: yes, input \"%s\" float %s, output \"%s\" with %lld ratings\n",
                   kModelInputName, dimensionsText(kModelInputShape).c_str(), kModelOutputName,
                   static_cast<long long>(ratings));
  } else {
    check.report += "fits: no\n";
    for (const std::string& reason : reasons) check.report += "  " + reason + "\n";
  }
  return check;
}

}  // namespace photo_scorer
