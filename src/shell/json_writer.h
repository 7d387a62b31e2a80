// Writing a ScoreResponse as compact JSON.
#pragma once

#include <string>

#include "shell/wire_types.h"

namespace photo_scorer {

// The reply body: compact JSON followed by one line feed. Every score must be finite.
std::string encodeScoreResponse(const ScoreResponse& response);

}  // namespace photo_scorer
