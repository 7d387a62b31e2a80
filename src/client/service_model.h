// What a service says of its model on "/model", and whether the client may score
// with it: a service whose model did not load, or does not fit, would fail every
// photo (or, for a model that does not fit, give scores that mean nothing), so the
// client stops before sending any.
//
// fetchServiceModel blocks its calling thread on one request; the rest is pure. Any
// thread may call them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"

namespace photo_scorer {

struct ServiceModel {
  // The model file as the service was given it.
  std::string path;
  // Whether the model's session opened, and whether the model fits the service.
  bool loaded = false;
  bool fits = false;
  // Why it did not load, or why it does not fit; empty when it fits.
  std::vector<std::string> problems;
  // Whether the service turns each photo upright by its EXIF orientation.
  bool orientation = false;
  // The model file's SHA-256 as the service gives it; empty when the reply has none.
  std::string sha256;
};

// Reads a "/model" reply body: a JSON object with at least "path", "loaded",
// "fits", "problems" and "orientation", and maybe "sha256"; other fields are left
// alone.
Result<ServiceModel> parseModelReply(std::string_view body);

// Asks the service at `host`:`port` for its model. Nothing when the service answers
// 404: it predates "/model" and is used as it is.
Result<std::optional<ServiceModel>> fetchServiceModel(const std::string& host,
                                                      const std::string& port);

// Why no photo should be scored with the model, as one line for the user naming its
// path ("the model 'm.onnx' does not fit: REASON; REASON"); nothing when it fits.
std::optional<std::string> modelUnfit(const ServiceModel& model);

}  // namespace photo_scorer
