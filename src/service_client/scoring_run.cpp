#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "common/common.h"
#include "photos/photos.h"
#include "service_client/service_client.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

// A service that answers 503 is busy reading other bodies: the request is sent again
// after a pause, which doubles each time, at most this many times (7.5 s in all).
constexpr int kBusyRetries = 4;
constexpr std::chrono::milliseconds kFirstBusyPause(500);
constexpr int kStatusBusy = 503;

// The shared state of one run: which photos are offered to the cache next, which
// missed it and wait to be sent, and whether the run ends before every photo is
// taken. Photos are offered kPhotosPerCacheOffer at a time; those that miss are sent
// `batchSize` at a time, a full batch before any further offer, so that a cold run
// keeps the service busy from its first offer.
class RunPlan {
 public:
  RunPlan(std::size_t photoCount, std::size_t batchSize, const std::atomic<bool>* stopRequested)
      : photoCount_(photoCount), batchSize_(batchSize), stopRequested_(stopRequested) {}

  struct Work {
    enum class Kind { kNone, kOffer, kSend };
    Kind kind = Kind::kNone;
    // Photos [begin, end) to offer to the cache.
    std::size_t begin = 0;
    std::size_t end = 0;
    // Photos to send.
    std::vector<std::size_t> toSend;
  };

  // The next work, waiting while other threads are offering photos and too few have
  // missed to fill a batch; kNone when nothing is left or the run ends.
  Work next() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (end_ != RunEnd::kComplete) return {};
      if (stopRequested_ != nullptr && stopRequested_->load()) return {};
      const bool offersLeft = nextOffer_ < photoCount_;
      if (missed_.size() >= batchSize_ ||
          (!missed_.empty() && !offersLeft && offersInFlight_ == 0)) {
        Work work;
        work.kind = Work::Kind::kSend;
        std::size_t count = std::min(batchSize_, missed_.size());
        work.toSend.assign(missed_.begin(), missed_.begin() + count);
        missed_.erase(missed_.begin(), missed_.begin() + count);
        return work;
      }
      if (offersLeft) {
        Work work;
        work.kind = Work::Kind::kOffer;
        work.begin = nextOffer_;
        work.end = std::min(photoCount_, nextOffer_ + kPhotosPerCacheOffer);
        nextOffer_ = work.end;
        ++offersInFlight_;
        return work;
      }
      if (offersInFlight_ == 0) return {};
      // A stop asked for by a signal sets a flag and notifies nobody.
      changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
  }

  // The photos of an offer that the cache could not answer, in their order.
  void offered(const std::vector<std::size_t>& missed) {
    std::lock_guard lock(mutex_);
    missed_.insert(missed_.end(), missed.begin(), missed.end());
    --offersInFlight_;
    changed_.notify_all();
  }

  // Takes no more work: the run ends as `reason` says.
  void end(RunEnd reason) {
    std::lock_guard lock(mutex_);
    if (end_ == RunEnd::kComplete) end_ = reason;
    changed_.notify_all();
  }

  RunEnd ending() {
    std::lock_guard lock(mutex_);
    return end_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t photoCount_;
  std::size_t batchSize_;
  const std::atomic<bool>* stopRequested_;
  std::size_t nextOffer_ = 0;
  int offersInFlight_ = 0;
  std::deque<std::size_t> missed_;
  RunEnd end_ = RunEnd::kComplete;
};

// Watches whether every photo so far failed because the service has no model
// session, by the reasons the photos failed for.
class NoModelWatch {
 public:
  explicit NoModelWatch(bool enabled) : possible_(enabled) {}

  void scored() { possible_.store(false); }

  void failed(const std::string& reason) {
    if (reason != kScorerUnavailable) {
      possible_.store(false);
      return;
    }
    noModelSeen_.store(true);
  }

  bool everyPhotoLacksTheModel() const { return possible_.load() && noModelSeen_.load(); }

 private:
  std::atomic<bool> possible_;
  std::atomic<bool> noModelSeen_{false};
};

// Posts a score request; a busy service gets it again after a pause.
Result<std::vector<RemoteScore>> postScores(ServiceConnection& connection, const std::string& body,
                                            std::size_t count) {
  for (int attempt = 0;; ++attempt) {
    auto reply = connection.post(kScoreTarget, body);
    if (!reply) return std::unexpected(reply.error());
    if (reply->status == kStatusBusy && attempt < kBusyRetries) {
      std::this_thread::sleep_for(kFirstBusyPause * (1 << attempt));
      continue;
    }
    if (reply->status != 200) {
      std::string text = reply->body;
      while (!text.empty() && text.back() == '\n') text.pop_back();
      return fail("the service refused a request: status " + std::to_string(reply->status) + " " +
                  text);
    }
    return readScoreReply(reply->body, count);
  }
}

// Why a photo is not sent: its request alone would pass the service's body limit.
std::string tooLargeToSend() {
  return "too large to send: a request to the service holds at most " +
         std::to_string(kMaxBodyBytes >> 30) + " GiB, about " +
         std::to_string(kMaxBodyBytes / 4 * 3 / 1'000'000) + " MB of photo";
}

// The most bytes of a photo whose base64 fits in `room` bytes.
std::uint64_t photoBytesFitting(std::uint64_t room) { return room / 4 * 3; }

class BatchScorer {
 public:
  BatchScorer(const std::vector<PhotoFile>& photos, std::vector<PhotoOutcome>& outcomes,
              std::vector<char>& reached, RunCounters& counters, NoModelWatch& noModel,
              const RunSettings& settings)
      : photos_(photos),
        outcomes_(outcomes),
        reached_(reached),
        counters_(counters),
        noModel_(noModel),
        contents_(settings.contents),
        ownCache_(settings.ownCache) {}

  // Both are called by several threads at once, each with its own connection.

  // Offers the photos [begin, end) to the cache without their bytes and records those
  // it answers; gives the others, in their order.
  std::vector<std::size_t> offerToCache(ServiceConnection& connection, std::size_t begin,
                                        std::size_t end) {
    std::vector<std::size_t> uncached;
    ScoreRequestWriter probe;
    std::vector<std::size_t> probed;
    auto flush = [&] {
      if (auto answers = post(connection, probe, probed)) {
        for (std::size_t k = 0; k < probed.size(); ++k) {
          if ((*answers)[k].cached) {
            record(probed[k], (*answers)[k]);
          } else {
            uncached.push_back(probed[k]);
          }
        }
      }
      probe = ScoreRequestWriter();
      probed.clear();
    };
    for (std::size_t i = begin; i < end; ++i) {
      std::string id = photoId(photos_[i].path);
      if (!probed.empty() &&
          probe.sizeWithCacheProbe(id, photos_[i].mtimeNs) > kMaxBatchBodyBytes) {
        flush();
      }
      probe.addCacheProbe(id, photos_[i].mtimeNs);
      probed.push_back(i);
    }
    if (!probed.empty()) flush();
    return uncached;
  }

  // Reads, encodes and sends the photos, as many to a request as stay under the
  // batch body limit; a photo over it alone, and only one such request at a time
  // across the run. A photo whose content is recognised is answered without being
  // sent; one scored now is remembered by its content.
  void sendPhotos(ServiceConnection& connection, const std::vector<std::size_t>& toSend) {
    ScoreRequestWriter request;
    std::vector<std::size_t> sent;
    // The content hash and time of each photo sent, when it was hashed.
    std::vector<std::pair<std::optional<ContentHash>, std::int64_t>> sentContents;
    std::unique_lock large(largeRequest_, std::defer_lock);
    auto flush = [&] {
      if (!sent.empty()) {
        if (auto answers = post(connection, request, sent)) {
          for (std::size_t k = 0; k < sent.size(); ++k) {
            record(sent[k], (*answers)[k]);
            rememberContent(sent[k], sentContents[k], (*answers)[k]);
          }
        }
      }
      request = ScoreRequestWriter();
      sent.clear();
      sentContents.clear();
      if (large.owns_lock()) large.unlock();
    };
    for (std::size_t i : toSend) {
      auto photo = OpenedPhoto::open(photos_[i].path);
      if (!photo) {
        finishFailed(i, photo.error().message());
        continue;
      }
      std::string id = photoId(photos_[i].path);
      const std::int64_t mtime = photo->mtimeNs();
      if (ScoreRequestWriter().sizeWithPhoto(id, mtime, photo->sizeBytes()) > kMaxBodyBytes) {
        finishFailed(i, tooLargeToSend());
        continue;
      }
      std::optional<ContentHash> content = hashContent(*photo);
      if (content && answerByContent(i, id, mtime, *content)) continue;
      // A photo that could not be hashed is still sent whole, from its first byte.
      if (contents_ != nullptr && !content) {
        if (Status rewound = photo->rewind(); !rewound) {
          finishFailed(i, rewound.error().message());
          continue;
        }
      }
      if (!sent.empty() &&
          request.sizeWithPhoto(id, mtime, photo->sizeBytes()) > kMaxBatchBodyBytes) {
        flush();
      }
      std::uint64_t bodyBytes = request.sizeWithPhoto(id, mtime, photo->sizeBytes());
      if (bodyBytes > kMaxBatchBodyBytes) large.lock();
      request.reserve(bodyBytes);
      // A photo that grew since it was opened is still kept under the service's limit.
      const std::uint64_t allowed =
          photoBytesFitting(kMaxBodyBytes - request.sizeWithPhoto(id, mtime, 0));
      std::uint64_t given = 0;
      Status added =
          request.addPhoto(id, mtime, [&](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
            auto got = photo->read(buffer);
            if (got && (given += *got) > allowed) return fail(tooLargeToSend());
            return got;
          });
      if (!added) {
        finishFailed(i, added.error().message());
        if (sent.empty() && large.owns_lock()) large.unlock();
        continue;
      }
      sent.push_back(i);
      sentContents.emplace_back(content, mtime);
    }
    flush();
  }

 private:
  // The hash of the photo's bytes when photos are recognised by content and it could
  // be read; the photo is left at its first byte for sending.
  std::optional<ContentHash> hashContent(OpenedPhoto& photo) {
    if (contents_ == nullptr) return std::nullopt;
    auto hash = photoContentHash(photo);
    if (!hash) return std::nullopt;
    return *hash;
  }

  // Answers photo `i` from the contents when its bytes were scored before, storing
  // its score under its id in the cache of the client's own service; false when they
  // were not, or the contents cannot tell.
  bool answerByContent(std::size_t i, const std::string& id, std::int64_t mtime,
                       const ContentHash& content) {
    auto known = contents_->recognise(content, id, mtime);
    if (!known || !*known) return false;
    // A store that fails costs only a lookup by content on the next run.
    if (ownCache_ != nullptr) ownCache_->Set(id, mtime, **known);
    record(i, RemoteScore{id, **known, true, {}});
    return true;
  }

  // Remembers the content of a photo the model scored now; a failure to remember it
  // costs the photo nothing.
  void rememberContent(std::size_t i,
                       const std::pair<std::optional<ContentHash>, std::int64_t>& content,
                       const RemoteScore& answer) {
    if (!content.first || answer.cached || answer.score == 0) return;
    contents_->remember(*content.first, photoId(photos_[i].path), content.second, answer.score);
  }

  // Sends the finished request; when it fails, each of its photos fails for the
  // same reason, and the run goes on.
  std::optional<std::vector<RemoteScore>> post(ServiceConnection& connection,
                                               ScoreRequestWriter& request,
                                               const std::vector<std::size_t>& photos) {
    auto answers = postScores(connection, request.finish(), photos.size());
    if (!answers) {
      for (std::size_t i : photos) finishFailed(i, answers.error().message());
      return std::nullopt;
    }
    return std::move(*answers);
  }

  void record(std::size_t i, const RemoteScore& answer) {
    // The service answers 0 for a photo it could not score; no rating is below 1.
    // Its reason comes with the reply, unless the service predates reasons.
    if (answer.score == 0) {
      finishFailed(i, answer.error.empty() ? "the service could not score it" : answer.error);
      return;
    }
    PhotoOutcome& outcome = outcomes_[i];
    outcome.score = answer.score;
    outcome.cached = answer.cached;
    reached_[i] = true;
    noModel_.scored();
    if (answer.cached) ++counters_.cached;
    ++counters_.done;
  }

  void finishFailed(std::size_t i, std::string reason) {
    outcomes_[i].error = std::move(reason);
    reached_[i] = true;
    noModel_.failed(outcomes_[i].error);
    ++counters_.failed;
    ++counters_.done;
  }

  const std::vector<PhotoFile>& photos_;
  std::vector<PhotoOutcome>& outcomes_;
  // One flag per photo (not vector<bool>, whose flags share bytes across threads).
  std::vector<char>& reached_;
  RunCounters& counters_;
  NoModelWatch& noModel_;
  PhotoContents* contents_;
  Cache* ownCache_;
  // Held while a request of a photo over the batch body limit is built and sent.
  std::mutex largeRequest_;
};

}  // namespace

RunResult scorePhotoFiles(const std::vector<PhotoFile>& photos, const RunSettings& settings,
                          RunCounters& counters) {
  std::vector<PhotoOutcome> outcomes(photos.size());
  for (std::size_t i = 0; i < photos.size(); ++i) outcomes[i].filePath = photos[i].path;
  std::vector<char> reached(photos.size(), false);

  RunPlan plan(photos.size(), static_cast<std::size_t>(settings.batch), settings.stopRequested);
  NoModelWatch noModel(settings.endWhenNoModel);
  BatchScorer scorer(photos, outcomes, reached, counters, noModel, settings);
  std::size_t batches = (photos.size() + settings.batch - 1) / settings.batch;
  std::size_t threadCount = std::min<std::size_t>(settings.jobs, batches);
  std::vector<std::jthread> threads;
  for (std::size_t t = 0; t < threadCount; ++t) {
    threads.emplace_back([&] {
      ServiceConnection connection(settings.host, settings.port);
      for (;;) {
        RunPlan::Work work = plan.next();
        if (work.kind == RunPlan::Work::Kind::kNone) break;
        if (work.kind == RunPlan::Work::Kind::kOffer) {
          plan.offered(scorer.offerToCache(connection, work.begin, work.end));
        } else {
          scorer.sendPhotos(connection, work.toSend);
        }
        if (noModel.everyPhotoLacksTheModel()) plan.end(RunEnd::kNoModel);
      }
    });
  }
  threads.clear();
  // The photos not reached leave in place, so that a large run never holds two
  // lists of outcomes at once.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (!reached[i]) continue;
    if (kept != i) outcomes[kept] = std::move(outcomes[i]);
    ++kept;
  }
  outcomes.resize(kept);
  RunResult result;
  result.end = plan.ending();
  result.outcomes = std::move(outcomes);
  return result;
}

}  // namespace photo_scorer
