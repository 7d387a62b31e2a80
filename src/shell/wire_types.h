// The wire types of "/score": what a client posts and what it gets back.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace photo_scorer {

struct PhotoInput {
  std::string ID;
  // The JPEG file in base64. It points into the request body when the JSON string
  // needed no unescaping (the usual case, so the text is never copied), otherwise
  // into the unescaped texts kept by the ScoreRequest.
  std::string_view JPEGB64;
  std::int64_t FileMtime = 0;
};

struct ScoreRequest {
  std::vector<PhotoInput> Photos;
  // Owns the base64 texts that had escapes in the body; a deque keeps them in place.
  std::deque<std::string> unescapedTexts;
};

struct ScoreResult {
  std::string ID;
  float Score = 0;
  bool Cached = false;
};

struct ScoreResponse {
  std::vector<ScoreResult> Results;
};

}  // namespace photo_scorer
