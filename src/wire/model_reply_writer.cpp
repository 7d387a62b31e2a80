/*
 * Writes a ModelReply as one compact JSON object ending in a newline. Each kMemberStart supplies
 * the punctuation and name before a value: the first member opens the object with a brace, later
 * ones begin with a comma. Every field is written whatever the model holds, so an unloaded model
 * gives the same members as a loaded one.
 */
#include <string>

#include "wire/field_names.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

void appendText(std::string& out, std::string_view text) {
  appendJsonString(out, text, JsonEscaping::kHtmlSafe);
}

void appendBool(std::string& out, bool value) { out += value ? "true" : "false"; }

// A missing tensor becomes null, so its member name still has a value after it. An empty shape
// gives [], and {1, 10} gives [1,10].
void appendTensor(std::string& out, const std::optional<ModelTensor>& tensor) {
  if (!tensor) {
    out += "null";
    return;
  }
  out += kMemberStart<'{', kTensorNameField>;
  appendText(out, tensor->name);
  out += kMemberStart<',', kTensorTypeField>;
  appendText(out, tensor->type);
  out += kMemberStart<',', kTensorShapeField>;
  out.push_back('[');
  for (std::size_t i = 0; i < tensor->shape.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(tensor->shape[i]);
  }
  out += "]}";
}

}  // namespace

std::string writeModelReply(const ModelReply& model) {
  std::string out(kMemberStart<'{', kPathField>);
  appendText(out, model.path);
  out += kMemberStart<',', kSha256Field>;
  appendText(out, model.sha256Prefix);
  out += kMemberStart<',', kLoadedField>;
  appendBool(out, model.loaded);
  out += kMemberStart<',', kFitsField>;
  appendBool(out, model.fits);
  out += kMemberStart<',', kProblemsField>;
  out.push_back('[');
  for (std::size_t i = 0; i < model.problems.size(); ++i) {
    // The comma goes before each element but the first, so no list ends in one and an empty list
    // is just [].
    if (i > 0) out += ',';
    appendText(out, model.problems[i]);
  }
  out.push_back(']');
  out += kMemberStart<',', kInputField>;
  appendTensor(out, model.input);
  out += kMemberStart<',', kOutputField>;
  appendTensor(out, model.output);
  out += kMemberStart<',', kRatingsField>;
  out += std::to_string(model.ratings);
  out += kMemberStart<',', kOrientationField>;
  appendBool(out, model.orientation);
  out += "}\n";
  return out;
}

}  // namespace photo_scorer
