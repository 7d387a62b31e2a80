// Checking a model before using it: loaded and checked through the scorer's own fit
// check (loadModel, the same as the service's worker), its inputs and outputs
// listed, and the built-in picture's score shown.
#pragma once

#include <string>

#include "common/common.h"

namespace photo_scorer {

struct ModelCheck {
  // What was found, for standard output, one fact a line; its last lines say
  // whether the model fits, "fits: no" followed by one reason a line when not.
  std::string report;
  bool fits = false;
};

// Fails only when ONNX Runtime cannot be loaded from `libPath` or the model file
// cannot be read; a file that is read but does not load, or a model that loads but
// does not fit, is a check whose `fits` is false.
Result<ModelCheck> checkModel(const std::string& modelPath, const std::string& libPath);

}  // namespace photo_scorer
