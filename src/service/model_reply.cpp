// "/model": what the scorer's worker found of its model, as JSON.
#include <string>

#include "scorer/scorer.h"
#include "service/handlers.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

// A null pointer stands for a tensor the model does not have; it becomes nullopt, which the reply
// writes as null.
std::optional<ModelTensor> tensorOf(const TensorSignature* tensor) {
  if (tensor == nullptr) return std::nullopt;
  return ModelTensor{tensor->name, tensor->elementType, tensor->shape};
}

}  // namespace

std::string encodeModelReply(const ModelDescription& model, bool applyOrientation) {
  // `fits`, `input` and `output` are worked out by calls on the description, while `orientation`
  // comes from the service's own setting and says nothing about the model.
  return writeModelReply({.path = model.path,
                          .sha256Prefix = model.sha256Prefix,
                          .loaded = model.loaded,
                          .fits = model.fits(),
                          .problems = model.problems,
                          .input = tensorOf(model.input()),
                          .output = tensorOf(model.output()),
                          .ratings = model.ratings,
                          .orientation = applyOrientation});
}

void ModelHandler::operator()(ResponseWriter& writer, HttpRequest&) const {
  // Built in full before the writer is touched, since model() may have to wait for the worker.
  std::string body = encodeModelReply(scorer_->model(), applyOrientation_);
  writer.setHeader("Content-Type", "application/json");
  writer.write(body);
}

}  // namespace photo_scorer
