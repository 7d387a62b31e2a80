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
// The lookups of a part are opened after that check, at its first lookup, and
// dropped before its first photo is scored.
//
// A request whose client has gone stops before its next photo: nothing more is
// looked up, scored or stored for it, and no photo further on starts decoding,
// and the results it returns are the ones filled so far.
//
// A request is served a part at a time (scoreRequest), so that what it holds
// at once is bounded by the size of a part: its two passes run within each part.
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
  // Looks a photo up in the cache: nothing for a plain miss, an error for a lookup
  // that failed.
  using Lookup = std::move_only_function<Result<std::optional<float>>(std::string_view id,
                                                                      std::int64_t fileMtime)>;
  // Opens the lookups of one part, which may hold the cache's file for reading
  // until they are dropped: the flow drops them before the part's first store.
  std::function<Lookup()> openLookups;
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
  // Whether the client has gone and will read no reply; asked before each part and
  // each photo to decode or score.
  std::function<bool()> clientGone = [] { return false; };
};

// How far a request has come, across its parts.
struct RequestProgress {
  // The photos of the whole request.
  std::uint64_t photos = 0;
  // Those the scorer has answered so far.
  std::uint64_t scored = 0;
  // Set once the client has been found gone: the request does no more.
  bool abandoned = false;
  // Set once the cache's file has been checked, before the request's first lookup.
  bool cacheChecked = false;
};

// One result per photo of `part`, in its order; `progress` counts the photos scored.
ScoreResponse scorePhotos(const ScoreRequest& part, const ScoreBackends& backends,
                          RequestProgress& progress);

// Scores the photos of a whole request, kPhotosPerPart at a time, each part after
// the one before it has been answered: so a photo that an earlier part stored is a
// hit in a later one. Each result goes to `deliver`, in request order, as soon as
// its part is done. Stops when the client has gone.
void scoreRequest(ScoreRequestReader& reader, const ScoreBackends& backends,
                  const std::function<void(const ScoreResult&)>& deliver);

}  // namespace photo_scorer
