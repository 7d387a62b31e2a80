/*
 * Turns a model file into a text report and a yes-or-no verdict. checkModel starts ONNX Runtime,
 * has loadModel load and judge the model, then writes down whatever the returned description
 * holds. Parts that were not reached, such as the tensors of a model that did not load or the
 * picture's score, are left out, and the verdict with its reasons comes last.
 */
#include "client/model_check.h"

#include <cstdint>

#include "client/printf_text.h"
#include "model/model.h"
#include "scorer/scorer.h"

namespace photo_scorer {

namespace {

std::string describe(const TensorSignature& tensor) {
  return "  " + tensor.name + "  " + tensor.elementType + " " + dimensionsText(tensor.shape) + "\n";
}

}  // namespace

Result<ModelCheck> checkModel(const std::string& modelPath, const std::string& libPath) {
  // `runtime` is declared before `loaded`, so the model is destroyed while the runtime still
  // exists.
  auto runtime = OrtRuntime::start(libPath);
  if (!runtime) return std::unexpected(runtime.error());
  LoadedModel loaded = loadModel(**runtime, modelPath);
  const ModelDescription& model = loaded.description;
  // A file that cannot be read is not a model at all; one that can but does not
  // load is a model that does not fit.
  if (!loaded.session && model.sha256Prefix.empty()) return std::unexpected(loaded.session.error());

  ModelCheck check;
  // Escaped because a line break in the path would split this fact over two lines.
  check.report = "model: " + escapeControlCharacters(modelPath) + "\n";
  if (model.loaded) {
    check.report += "inputs:\n";
    for (const TensorSignature& tensor : model.signature.inputs) check.report += describe(tensor);
    check.report += "outputs:\n";
    for (const TensorSignature& tensor : model.signature.outputs) check.report += describe(tensor);
  }
  if (model.pictureScore) {
    check.report += printfText("built-in picture (%dx%d): score %.2f\n", kCheckPictureWidth,
                               kCheckPictureHeight, *model.pictureScore);
  }
  check.fits = model.fits();
  if (check.fits) {
    check.report +=
        printfText("fits: yes, input \"%s\" float %s, output \"%s\" with %lld ratings\n",
                   kModelInputName, dimensionsText(kModelInputShape).c_str(), kModelOutputName,
                   static_cast<long long>(model.ratings));
  } else {
    check.report += "fits: no\n";
    for (const std::string& problem : model.problems) check.report += "  " + problem + "\n";
  }
  return check;
}

}  // namespace photo_scorer
