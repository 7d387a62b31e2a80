#include "client/scoring_run.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "client/http_connection.h"
#include "client/score_protocol.h"

namespace photo_scorer {

namespace {

// The shared state of one run: which batch comes next and the first fatal error.
class BatchPlan {
 public:
  BatchPlan(std::size_t photoCount, std::size_t batchSize)
      : photoCount_(photoCount), batchSize_(batchSize) {}

  // The next batch as [begin, end), or false when all are taken or the run failed.
  bool next(std::size_t& begin, std::size_t& end) {
    std::lock_guard lock(mutex_);
    if (error_ || nextBegin_ >= photoCount_) return false;
    begin = nextBegin_;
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

 private:
  std::mutex mutex_;
  std::size_t photoCount_;
  std::size_t batchSize_;
  std::size_t nextBegin_ = 0;
  std::optional<Error> error_;
};

Result<std::vector<RemoteScore>> postScores(HttpConnection& connection, std::string body,
                                            std::size_t count) {
  auto reply = connection.post("/score", std::move(body));
  if (!reply) return std::unexpected(reply.error());
  if (reply->status != 200) {
    std::string text = reply->body;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return fail("the service refused a request: status " + std::to_string(reply->status) + " " +
                text);
  }
  return parseScoreReply(reply->body, count);
}

class BatchScorer {
 public:
  BatchScorer(const std::vector<PhotoFile>& photos, std::vector<PhotoOutcome>& outcomes,
              RunCounters& counters)
      : photos_(photos), outcomes_(outcomes), counters_(counters) {}

  Status score(HttpConnection& connection, std::size_t begin, std::size_t end) {
    ScoreRequestBuilder probe;
    for (std::size_t i = begin; i < end; ++i)
      probe.addCacheProbe(photoId(photos_[i].path), photos_[i].mtimeNs);
    auto probed = postScores(connection, probe.finish(), end - begin);
    if (!probed) return std::unexpected(probed.error());

    std::vector<std::size_t> sent;
    ScoreRequestBuilder request;
    for (std::size_t i = begin; i < end; ++i) {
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
      request.addPhoto(photoId(photos_[i].path), content->mtimeNs,
                       {reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()});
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
    if (answer.score == 0) {
      outcomes_[i].failedInService = true;
      finishFailed(i, "the service could not score it");
      return;
    }
    PhotoOutcome& outcome = outcomes_[i];
    outcome.score = answer.score;
    outcome.cached = answer.cached;
    if (answer.cached) ++counters_.cached;
    ++counters_.done;
  }

  void finishFailed(std::size_t i, std::string reason) {
    outcomes_[i].error = std::move(reason);
    ++counters_.failed;
    ++counters_.done;
  }

  const std::vector<PhotoFile>& photos_;
  std::vector<PhotoOutcome>& outcomes_;
  RunCounters& counters_;
};

}  // namespace

Result<std::vector<PhotoOutcome>> scorePhotos(const std::vector<PhotoFile>& photos,
                                              const RunSettings& settings, RunCounters& counters) {
  std::vector<PhotoOutcome> outcomes(photos.size());
  for (std::size_t i = 0; i < photos.size(); ++i) outcomes[i].path = photos[i].path;

  BatchPlan plan(photos.size(), static_cast<std::size_t>(settings.batch));
  BatchScorer scorer(photos, outcomes, counters);
  std::size_t batches = (photos.size() + settings.batch - 1) / settings.batch;
  std::size_t threadCount = std::min<std::size_t>(settings.jobs, batches);
  std::vector<std::jthread> threads;
  for (std::size_t t = 0; t < threadCount; ++t) {
    threads.emplace_back([&] {
      HttpConnection connection(settings.host, settings.port);
      std::size_t begin, end;
      while (plan.next(begin, end)) {
        if (auto done = scorer.score(connection, begin, end); !done) plan.fail(done.error());
      }
    });
  }
  threads.clear();
  if (auto error = plan.error()) return std::unexpected(*error);
  return outcomes;
}

}  // namespace photo_scorer
