// The score flow of one "/score" request, apart from HTTP.
//
// Two passes: every photo is first looked up in the cache (a hit is answered
// without looking at its base64 text); the misses that decode go on a pending
// list, which is then scored one photo at a time in its order, each new score
// stored in the cache (the photos further on may be decoded meanwhile). A photo
// that fails gets score 0 and its result holds why: the error logged after "score
// error for ID: ", or kPhotoNotBase64 for a text that is not base64, which is not
// logged. A photo whose id is longer than kMaxPhotoIdBytes is neither looked up,
// decoded nor stored: it fails at once, and its line shows only the start of its id.
// No failure fails the request. A lookup or store that fails is logged
// with the photo's id and changes no result (a failed lookup is a miss), so a
// cache that has stopped working shows in the log. Before its first lookup a
// request has the cache opened again if its file was deleted or replaced.
//
// A request whose client has gone stops before its next photo: nothing more is
// looked up, scored or stored for it, and no photo further on starts decoding,
// and the results it returns are the ones filled so far.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "wire/wire.h"

namespace photo_scorer {

// What the flow needs of the score cache and the scorer.
struct ScoreBackends {
  // Nothing for a plain miss, an error for a lookup that failed.
  std::function<Result<std::optional<float>>(std::string_view id, std::int64_t fileMtime)> lookup;
  std::function<Status(std::string_view id, std::int64_t fileMtime, float score)> store;
  // Opens the cache's file again when it has been deleted or replaced, and logs
  // what it did; asked once per request, before its first lookup.
  std::function<void()> reopenReplacedCache;
  // Takes the pending photos together and gives the function that scores the next
  // of them on each call, in their order; it may decode the photos further on
  // meanwhile. Dropping that function drops the photos not yet scored; a photo's
  // bytes are freed once it is scored.
  using NextScore = std::move_only_function<Result<float>()>;
  std::function<NextScore(std::vector<std::span<const std::uint8_t>> jpegs)> scoreInOrder;
  // Whether the client has gone and will read no reply; asked before each photo.
  std::function<bool()> clientGone = [] { return false; };
};

// One result per photo, in request order.
ScoreResponse scorePhotos(const ScoreRequest& request, const ScoreBackends& backends);

}  // namespace photo_scorer
