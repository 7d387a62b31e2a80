// Reading a "/score" request body into a ScoreRequest.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/error.h"
#include "shell/wire_types.h"

namespace photo_scorer {

// The readable bytes that must follow a body: the parser's vector code reads up to
// this far past the end of its input. The HTTP server pads bodies with it.
extern const std::size_t kScoreBodyPadding;

// Reads the first JSON value of `body`. The bytes of `body` must be followed by at
// least kScoreBodyPadding readable bytes, and must outlive the result, whose base64
// texts may point into them.
Result<ScoreRequest> readScoreRequest(std::string_view body);

}  // namespace photo_scorer
