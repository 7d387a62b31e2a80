#include "service/score_flow.h"

#include <cmath>
#include <vector>

#include "common/common.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

// A photo that missed the cache and decoded, waiting for the scorer.
struct PendingJob {
  std::int64_t idx;
  const PhotoInput* photo;
  std::vector<std::uint8_t> data;
};

// Hands the pending photos over to be scored in their order.
ScoreBackends::NextScore nextScores(const ScoreBackends& backends,
                                    const std::vector<PendingJob>& pending) {
  std::vector<std::span<const std::uint8_t>> jpegs;
  jpegs.reserve(pending.size());
  for (const PendingJob& job : pending) jpegs.emplace_back(job.data);
  return backends.scoreInOrder(std::move(jpegs));
}

}  // namespace

ScoreResponse scorePhotos(const ScoreRequest& part, const ScoreBackends& backends,
                          RequestProgress& progress) {
  const std::vector<PhotoInput>& photos = part.Photos;
  ScoreResponse response;
  response.Results.resize(photos.size());
  std::vector<PendingJob> pending;
  pending.reserve(photos.size());
  ScoreBackends::Lookup lookup;

  auto abandonIfClientGone = [&] {
    if (!backends.clientGone()) return false;
    logLine(scoreRequestAbandonedLine(progress.scored, progress.photos));
    progress.abandoned = true;
    return true;
  };

  // Whether the client is still there is asked before the part and then only before
  // work that costs more than the asking: a photo's bytes decoded, a photo scored.
  // A cache hit costs less than the system call that asks.
  if (abandonIfClientGone()) return response;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const PhotoInput& photo = photos[i];
    ScoreResult& result = response.Results[i];
    result.ID = photo.ID;
    if (photo.ID.size() > kMaxPhotoIdBytes) {
      // Neither looked up, decoded nor stored: it would cost its size at each step.
      logLine(idTooLongLine(photo.ID));
      result.FailureReason = idTooLongError(photo.ID.size());
      continue;
    }
    if (!progress.cacheChecked) {
      backends.reopenReplacedCache();
      progress.cacheChecked = true;
    }
    if (!lookup) lookup = backends.openLookups();
    Result<std::optional<float>> stored = lookup(photo.ID, photo.FileMtime);
    if (!stored) {
      logLine(cacheLookupFailedLine(photo.ID, stored.error().message()));
    } else if (*stored) {
      result.Score = **stored;
      result.Cached = true;
      continue;
    }
    if (abandonIfClientGone()) return response;
    std::optional<std::vector<std::uint8_t>> data = decodeBase64(photo.JPEGB64);
    if (!data) {
      result.FailureReason = kPhotoNotBase64;  // score 0, nothing logged, nothing stored
      continue;
    }
    pending.push_back({static_cast<std::int64_t>(i), &photo, std::move(*data)});
  }

  // Its hold on the cache's file would keep the stores below waiting.
  lookup = nullptr;

  // Declared after the pending list, so that it is gone before the bytes it reads.
  ScoreBackends::NextScore scoreNext = nextScores(backends, pending);
  for (std::size_t scored = 0; scored < pending.size(); ++scored) {
    if (abandonIfClientGone()) return response;
    PendingJob& job = pending[scored];
    Result<float> score = scoreNext();
    ++progress.scored;
    // Its bytes are freed as soon as it is scored.
    std::vector<std::uint8_t>().swap(job.data);
    // A score that is not finite has no JSON form; such a photo counts as failed.
    if (score && !std::isfinite(*score)) score = fail(kNonFiniteScore);
    if (!score) {
      logLine(scoreErrorLine(job.photo->ID, score.error().message()));
      response.Results[job.idx].FailureReason = score.error().message();
      continue;
    }
    if (Status stored = backends.store(job.photo->ID, job.photo->FileMtime, *score); !stored) {
      logLine(cacheStoreFailedLine(job.photo->ID, stored.error().message()));
    }
    response.Results[job.idx].Score = *score;
  }
  return response;
}

void scoreRequest(ScoreRequestReader& reader, const ScoreBackends& backends,
                  const std::function<void(const ScoreResult&)>& deliver) {
  RequestProgress progress{.photos = reader.photoCount()};
  ScoreRequest part;
  while (!reader.atEnd() && !progress.abandoned) {
    // The body was checked whole before any part was read.
    if (!reader.readPart(part, kPhotosPerPart)) return;
    for (const ScoreResult& result : scorePhotos(part, backends, progress).Results) {
      deliver(result);
    }
  }
}

}  // namespace photo_scorer
