// Reading a "/score" request body into a ScoreRequest.
#pragma once

#include <string_view>

#include "common/error.h"
#include "shell/wire_types.h"

// Reads the first JSON value of `body`. The bytes of `body` must be followed by at
// least simdjson::SIMDJSON_PADDING readable bytes, and must outlive the result,
// whose base64 texts may point into them.
Result<ScoreRequest> readScoreRequest(std::string_view body);
