// The fit check of a model, shared by the scorer's worker and the client's
// --check-model: what the service feeds and reads compared with what the model
// takes and gives, then one run on the built-in picture.
#include <cmath>
#include <cstdio>
#include <span>

#include "common/common.h"
#include "scorer/check_picture.h"
#include "scorer/scorer.h"

namespace photo_scorer {

namespace {

const TensorSignature* findTensor(const std::vector<TensorSignature>& tensors,
                                  std::string_view name) {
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

// An output such as [1,10], [?,10] or [10]: at least two ratings in its last
// dimension, every dimension before it a batch of one.
bool holdsRatings(const std::vector<std::int64_t>& shape) {
  if (shape.empty() || shape.back() < 2) return false;
  for (std::size_t i = 0; i + 1 < shape.size(); ++i) {
    if (shape[i] != 1 && shape[i] >= 0) return false;
  }
  return true;
}

// `value` in its shortest usual form: 0.5, -0.0123, 1e+06, nan.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

std::string tensorText(const TensorSignature& tensor) {
  return tensor.elementType + " " + dimensionsText(tensor.shape);
}

// The reasons the model's names, types and shapes do not fit the service.
std::vector<std::string> signatureProblems(const ModelDescription& model) {
  std::vector<std::string> problems;
  const TensorSignature* input = model.input();
  if (input == nullptr) {
    problems.push_back("it has no input named " + quoted(kModelInputName));
  } else if (!input->isFloat || !shapeTakes(input->shape, kModelInputShape)) {
    problems.push_back("its input " + quoted(kModelInputName) + " is " + tensorText(*input) +
                       ", not float " + dimensionsText(kModelInputShape));
  }
  if (model.signature.inputs.size() > 1) {
    problems.push_back("it wants " + std::to_string(model.signature.inputs.size()) +
                       " inputs, but the service gives it one");
  }
  const TensorSignature* output = model.output();
  if (output == nullptr) {
    problems.push_back("it has no output named " + quoted(kModelOutputName));
  } else if (!output->isFloat || !holdsRatings(output->shape)) {
    problems.push_back("its output " + quoted(kModelOutputName) + " is " + tensorText(*output) +
                       ", not float [1,N]: the probabilities of the ratings 1 to N");
  }
  return problems;
}

// Why `values` are not a distribution over the ratings; empty when they are.
std::string distributionProblem(std::span<const float> values) {
  std::vector<std::string> faults;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!(values[i] >= 0)) {
      faults.push_back("rating " + std::to_string(i + 1) + " has " + number(values[i]));
      break;
    }
  }
  double sum = 0;
  for (float value : values) sum += value;
  if (!(std::fabs(sum - 1) <= kDistributionSumTolerance)) {
    faults.push_back("they sum to " + number(sum) + ", not 1");
  }
  if (faults.empty()) return "";
  std::string problem =
      "the built-in picture's " + quoted(kModelOutputName) + " are not probabilities: " + faults[0];
  if (faults.size() > 1) problem += ", and " + faults[1];
  return problem;
}

// Scores the built-in picture and adds what its output shows to `model`.
void checkOnPicture(ModelSession& session, ModelDescription& model) {
  Result<std::string> picture = drawCheckPicture();
  if (!picture) {
    model.problems.push_back(picture.error().message());
    return;
  }
  Result<std::vector<float>> tensor = preprocessImage(
      std::span(reinterpret_cast<const std::uint8_t*>(picture->data()), picture->size()));
  if (!tensor) {
    model.problems.push_back("cannot prepare the built-in picture: " + tensor.error().message());
    return;
  }
  Result<std::vector<float>> values = session.outputValues(*tensor);
  if (!values) {
    model.problems.push_back("scoring the built-in picture failed: " + values.error().message());
    return;
  }
  const float score = meanScore(*values);
  model.pictureScore = score;
  if (std::string problem = distributionProblem(*values); !problem.empty()) {
    model.problems.push_back(std::move(problem));
  }
  // The mean of a distribution over the ratings 1..N lies between 1 and N.
  if (!(score >= 1 && score <= static_cast<float>(model.ratings))) {
    model.problems.push_back("the score is not between 1 and " + std::to_string(model.ratings) +
                             ": " + quoted(kModelOutputName) +
                             " does not hold probabilities (is the final softmax missing?)");
  }
}

std::string tensorPart(const char* role, const char* name, const TensorSignature* tensor) {
  if (tensor == nullptr) return missingModelTensorText(role, name);
  return modelTensorText(role, name, tensor->elementType, tensor->shape);
}

}  // namespace

const TensorSignature* ModelDescription::input() const {
  return findTensor(signature.inputs, kModelInputName);
}

const TensorSignature* ModelDescription::output() const {
  return findTensor(signature.outputs, kModelOutputName);
}

LoadedModel loadModel(const OrtRuntime& runtime, const std::string& modelPath) {
  ModelDescription model;
  model.path = modelPath;
  // One read: the hash names the very bytes the session is built from.
  Result<std::string> bytes = readModelFile(modelPath);
  if (!bytes) {
    model.problems.push_back(bytes.error().message());
    return {std::move(model), std::unexpected(bytes.error())};
  }
  model.sha256Prefix = modelBytesHash(*bytes);
  Result<ModelSession> session = ModelSession::fromBytes(runtime, modelPath, *bytes);
  bytes = std::string();  // the session keeps what it needs; the file's copy goes now
  if (!session) {
    model.problems.push_back(session.error().message());
    return {std::move(model), std::move(session)};
  }
  model.loaded = true;
  Result<ModelSignature> signature = session->signature();
  if (!signature) {
    model.problems.push_back(signature.error().message());
    return {std::move(model), std::move(session)};
  }
  model.signature = std::move(*signature);
  const TensorSignature* output = model.output();
  if (output != nullptr && !output->shape.empty() && output->shape.back() > 0) {
    model.ratings = output->shape.back();
  }
  model.problems = signatureProblems(model);
  if (model.problems.empty()) checkOnPicture(*session, model);
  return {std::move(model), std::move(session)};
}

std::string modelLogLine(const ModelDescription& model) {
  return modelLine(
      model.path, model.sha256Prefix, tensorPart("input", kModelInputName, model.input()),
      tensorPart("output", kModelOutputName, model.output()), model.ratings, model.problems);
}

}  // namespace photo_scorer
