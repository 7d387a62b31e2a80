// The "/score" wire format as the client speaks it: request bodies out, replies in.
#pragma once

#include <cstdint>
#include <functional>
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

// Gives a photo's next bytes into `buffer`: how many, 0 at the end.
using PhotoPieceReader = std::function<Result<std::size_t>(std::span<std::uint8_t> buffer)>;

// Builds a request body one photo at a time, encoding each photo's bytes straight
// into the body, a piece at a time, so that neither the whole photo nor a second copy
// of the base64 text is held.
class ScoreRequestBuilder {
 public:
  ScoreRequestBuilder();
  // Adds a photo whose bytes come from `read`. Fails with read's error, leaving the
  // body as it was, when `read` fails.
  Status addPhoto(std::string_view id, std::int64_t fileMtime, const PhotoPieceReader& read);
  // A photo that the service answers from its cache when it has a score for this id
  // and time, and otherwise skips: its text is not base64, so the service neither
  // decodes nor scores it and answers a score of 0, not cached (with the reason
  // kPhotoNotBase64), without logging anything.
  void addCacheProbe(std::string_view id, std::int64_t fileMtime);
  std::size_t photoCount() const { return count_; }
  // The size of the finished body were a photo of `jpegBytes` bytes, or a cache
  // probe, added now.
  std::uint64_t sizeWithPhoto(std::string_view id, std::int64_t fileMtime,
                              std::uint64_t jpegBytes) const;
  std::uint64_t sizeWithCacheProbe(std::string_view id, std::int64_t fileMtime) const;
  // Makes room for a body of `bodyBytes` at once, rather than growing it piece by piece.
  void reserve(std::uint64_t bodyBytes);
  // The finished body; the builder is spent afterwards.
  std::string finish();

 private:
  // The text of one photo before its base64 bytes.
  static std::string photoStart(std::string_view id, std::int64_t fileMtime);
  // The finished body's size with one more photo whose text is `start`, `encodedBytes`
  // of base64 and the closing quote and brace.
  std::uint64_t sizeWith(const std::string& start, std::uint64_t encodedBytes) const;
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
