// "/model": what the scorer's worker found of its model, as JSON.
#include <string>

#include "scorer/scorer.h"
#include "service/handlers.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

void appendText(std::string& out, std::string_view text) {
  appendJsonString(out, text, JsonEscaping::kHtmlSafe);
}

void appendBool(std::string& out, bool value) { out += value ? "true" : "false"; }

void appendTensor(std::string& out, const TensorSignature* tensor) {
  // A null pointer means that the model has no tensor of the expected name.
  if (tensor == nullptr) {
    out += "null";
    return;
  }
  out += "{\"name\":";
  appendText(out, tensor->name);
  out += ",\"type\":";
  appendText(out, tensor->elementType);
  out += ",\"shape\":[";
  // The comma goes before every item but the first, so {1, 10} gives [1,10] and an empty shape
  // gives []. Open dimensions are written as the -1 they are stored as.
  for (std::size_t i = 0; i < tensor->shape.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(tensor->shape[i]);
  }
  out += "]}";
}

}  // namespace

// The text is put together by hand, so the order of these steps is the order of the keys, which
// the tests compare byte for byte.
std::string encodeModelReply(const ModelDescription& model, bool applyOrientation) {
  std::string out = "{\"path\":";
  appendText(out, model.path);
  out += ",\"sha256\":";
  appendText(out, model.sha256);
  out += ",\"loaded\":";
  appendBool(out, model.loaded);
  out += ",\"fits\":";
  appendBool(out, model.fits());
  out += ",\"problems\":[";
  for (std::size_t i = 0; i < model.problems.size(); ++i) {
    if (i > 0) out += ',';
    appendText(out, model.problems[i]);
  }
  out += "],\"input\":";
  appendTensor(out, model.input());
  out += ",\"output\":";
  appendTensor(out, model.output());
  out += ",\"ratings\":" + std::to_string(model.ratings);
  out += ",\"orientation\":";
  appendBool(out, applyOrientation);
  out += "}\n";
  return out;
}

void ModelHandler::operator()(ResponseWriter& writer, HttpRequest&) const {
  // The wait for the worker happens inside model(), so a request that comes while the model is
  // still loading holds its thread here.
  std::string body = encodeModelReply(scorer_->model(), applyOrientation_);
  writer.setHeader("Content-Type", "application/json");
  writer.write(body);
}

}  // namespace photo_scorer
