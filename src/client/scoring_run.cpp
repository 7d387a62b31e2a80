/*
 * Scores photos through the service on several threads. Each thread has its own connection and
 * takes batches of neighbouring photos from one shared plan until none is left or the run ends
 * early. Results go to the photo's own index, and the outcomes are gathered in input order once
 * all threads have finished. A photo that fails is an outcome like any other, but a request that
 * fails as a whole ends the run and drops every result.
 */
#include "client/scoring_run.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "client/score_protocol.h"
#include "client/service_connection.h"
#include "common/common.h"

namespace photo_scorer {

namespace {

// The shared state of one run: which batch comes next, the first fatal error and
// whether the run ends before every batch is taken.
class BatchPlan {
 public:
  BatchPlan(std::size_t photoCount, std::size_t batchSize, const std::atomic<bool>* stopRequested)
      : photoCount_(photoCount), batchSize_(batchSize), stopRequested_(stopRequested) {}

  // The next batch as [begin, end), or false when all are taken or the run ends.
  bool next(std::size_t& begin, std::size_t& end) {
    std::lock_guard lock(mutex_);
    // Each of these stops every thread at its next call; batches already taken still run to their
    // end.
    if (error_ || nextBegin_ >= photoCount_ || end_ != RunEnd::kComplete) return false;
    // A stop request leaves end_ at kComplete, so it shows only in the photos that are missing
    // from the result.
    if (stopRequested_ != nullptr && stopRequested_->load()) return false;
    begin = nextBegin_;
    // The last batch may be short: 10 photos in batches of 4 give [0,4), [4,8) and [8,10).
    end = std::min(photoCount_, begin + batchSize_);
    nextBegin_ = end;
    return true;
  }

  void fail(Error error) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = std::move(error);
  }

  std::optional<Error> error() {
    std::lock_guard lock(mutex_);
    return error_;
  }

  // Takes no more batches: the run ends as `reason` says.
  void end(RunEnd reason) {
    std::lock_guard lock(mutex_);
    if (end_ == RunEnd::kComplete) end_ = reason;
  }

  RunEnd ending() {
    std::lock_guard lock(mutex_);
    return end_;
  }

 private:
  std::mutex mutex_;
  std::size_t photoCount_;
  std::size_t batchSize_;
  const std::atomic<bool>* stopRequested_;
  std::size_t nextBegin_ = 0;
  std::optional<Error> error_;
  RunEnd end_ = RunEnd::kComplete;
};

// Watches whether every photo so far failed because the service has no model
// session, by the reasons the photos failed for.
class NoModelWatch {
 public:
  // Starting at false switches the watch off, because nothing sets possible_ back to true.
  explicit NoModelWatch(bool enabled) : possible_(enabled) {}

  void scored() { possible_.store(false); }

  void failed(const std::string& reason) {
    if (reason != kScorerUnavailable) {
      possible_.store(false);
      return;
    }
    noModelSeen_.store(true);
  }

  // Without noModelSeen_ this would already be true before any photo had failed.
  bool everyPhotoLacksTheModel() const { return possible_.load() && noModelSeen_.load(); }

 private:
  std::atomic<bool> possible_;
  std::atomic<bool> noModelSeen_{false};
};

Result<std::vector<RemoteScore>> postScores(ServiceConnection& connection, const std::string& body,
                                            std::size_t count) {
  auto reply = connection.post(kScoreTarget, body);
  if (!reply) return std::unexpected(reply.error());
  if (reply->status != 200) {
    std::string text = reply->body;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return fail("the service refused a request: status " + std::to_string(reply->status) + " " +
                text);
  }
  return parseScoreReply(reply->body, count);
}

// Scores one batch at a time for whichever thread calls it. The threads share one scorer without a
// lock, because batches do not overlap and a photo's outcome and flag are written by its own batch
// alone.
class BatchScorer {
 public:
  BatchScorer(const std::vector<PhotoFile>& photos, std::vector<PhotoOutcome>& outcomes,
              std::vector<char>& reached, RunCounters& counters, NoModelWatch& noModel)
      : photos_(photos),
        outcomes_(outcomes),
        reached_(reached),
        counters_(counters),
        noModel_(noModel) {}

  // Makes at most two requests: a probe for cached scores, then one with the image bytes of the
  // photos the cache lacked. A photo that cannot be read is recorded as failed and the rest of the
  // batch goes on.
  Status score(ServiceConnection& connection, std::size_t begin, std::size_t end) {
    ScoreRequestBuilder probe;
    for (std::size_t i = begin; i < end; ++i)
      probe.addCacheProbe(photoId(photos_[i].path), photos_[i].mtimeNs);
    auto probed = postScores(connection, probe.finish(), end - begin);
    if (!probed) return std::unexpected(probed.error());

    std::vector<std::size_t> sent;
    ScoreRequestBuilder request;
    for (std::size_t i = begin; i < end; ++i) {
      // Answers are matched by position, not by id, and parseScoreReply has checked their number.
      // In a batch that begins at 4, photo 6 has answer 2.
      const RemoteScore& answer = (*probed)[i - begin];
      if (answer.cached) {
        record(i, answer);
        continue;
      }
      auto content = readPhoto(photos_[i].path);
      if (!content) {
        finishFailed(i, content.error().message());
        continue;
      }
      const std::string& jpeg = content->bytes;
      // The time sent is the one readPhoto gave with these bytes, not the listed one used for the
      // probe.
      request.addPhoto(photoId(photos_[i].path), content->mtimeNs,
                       {reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()});
      // Cached and unreadable photos leave gaps, so this leads answer k back to its photo: when 5
      // is cached in the batch 4 to 7, sent holds 4, 6, 7 and answer 1 belongs to photo 6.
      sent.push_back(i);
    }
    if (sent.empty()) return {};
    auto scored = postScores(connection, request.finish(), sent.size());
    if (!scored) return std::unexpected(scored.error());
    for (std::size_t k = 0; k < sent.size(); ++k) record(sent[k], (*scored)[k]);
    return {};
  }

 private:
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
    // reason has been moved from by now, so the stored text is read instead.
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
};

}  // namespace

Result<RunResult> scorePhotoFiles(const std::vector<PhotoFile>& photos, const RunSettings& settings,
                                  RunCounters& counters) {
  std::vector<PhotoOutcome> outcomes(photos.size());
  for (std::size_t i = 0; i < photos.size(); ++i) outcomes[i].path = photos[i].path;
  std::vector<char> reached(photos.size(), false);

  BatchPlan plan(photos.size(), static_cast<std::size_t>(settings.batch), settings.stopRequested);
  NoModelWatch noModel(settings.endWhenNoModel);
  BatchScorer scorer(photos, outcomes, reached, counters, noModel);
  // Rounds up: 10 photos in batches of 4 make 3 batches, so 8 jobs start only 3 threads, and no
  // photos start none. The batch size must not be 0.
  std::size_t batches = (photos.size() + settings.batch - 1) / settings.batch;
  std::size_t threadCount = std::min<std::size_t>(settings.jobs, batches);
  std::vector<std::jthread> threads;
  for (std::size_t t = 0; t < threadCount; ++t) {
    threads.emplace_back([&] {
      ServiceConnection connection(settings.host, settings.port);
      std::size_t begin, end;
      while (plan.next(begin, end)) {
        if (auto done = scorer.score(connection, begin, end); !done) plan.fail(done.error());
        if (noModel.everyPhotoLacksTheModel()) plan.end(RunEnd::kNoModel);
      }
    });
  }
  // Destroying a jthread joins it, so all workers are done before the plan, the flags and the
  // outcomes are read.
  threads.clear();
  if (auto error = plan.error()) return std::unexpected(*error);
  RunResult result;
  result.end = plan.ending();
  for (std::size_t i = 0; i < photos.size(); ++i) {
    // Photos that no batch reached are left out, counted neither as scored nor as failed.
    if (reached[i]) result.outcomes.push_back(std::move(outcomes[i]));
  }
  return result;
}

}  // namespace photo_scorer
