// The "/score" wire format as the client speaks it: request bodies out, replies in.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"

namespace photo_scorer {

// The target of every score request. It asks for the reason of each photo the
// service fails; a service that predates reasons routes by the path alone, ignores
// the query and gives none.
inline constexpr char kScoreTarget[] = "/score?reasons=1";

// Builds a request body one photo at a time, encoding each photo's bytes straight
// into the body so that no second copy of the base64 text is made.
class ScoreRequestBuilder {
 public:
  ScoreRequestBuilder();
  void addPhoto(std::string_view id, std::int64_t fileMtime, std::span<const std::uint8_t> jpeg);
  // A photo that the service answers from its cache when it has a score for this id
  // and time, and otherwise skips: its text is not base64, so the service neither
  // decodes nor scores it and answers a score of 0, not cached (with the reason
  // kPhotoNotBase64), without logging anything.
  void addCacheProbe(std::string_view id, std::int64_t fileMtime);
  std::size_t photoCount() const { return count_; }
  // The finished body; the builder is spent afterwards.
  std::string finish();

 private:
  void openPhoto(std::string_view id, std::int64_t fileMtime);
  std::string body_;
  std::size_t count_ = 0;
};

struct RemoteScore {
  std::string id;
  float score = 0;
  bool cached = false;
  // Why the service failed the photo, when its reply says; empty otherwise.
  std::string error;
};

// Reads a "/score" reply body, which must hold exactly `expectedCount` results.
Result<std::vector<RemoteScore>> parseScoreReply(std::string_view body, std::size_t expectedCount);

}  // namespace photo_scorer
