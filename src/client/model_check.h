// Checking a model before using it: loaded through the scorer's own code, its
// inputs and outputs listed and compared with what the service feeds and reads,
// and one built-in picture scored with it.
#pragma once

#include <string>

#include "common/common.h"

namespace photo_scorer {

struct ModelCheck {
  // What was found, for standard output, one fact a line.
  std::string report;
  bool fits = false;
};

// Fails only when ONNX Runtime cannot be loaded from `libPath` or the model cannot
// be loaded at all; a model that loads but does not fit is a check whose `fits` is
// false.
Result<ModelCheck> checkModel(const std::string& modelPath, const std::string& libPath);

}  // namespace photo_scorer
