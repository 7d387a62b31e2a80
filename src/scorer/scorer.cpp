/*
 * Joins a pool of decoding threads to the single worker that runs the model. A request opens a
 * stream on the pool; each call of next takes the following tensor from it, queues it for the
 * worker and blocks until the reply comes. A photo that fails to decode gives its error without
 * reaching the queue.
 */
#include "scorer/scorer.h"

#include <algorithm>
#include <thread>

#include "model/model.h"
#include "scorer/found_model.h"
#include "scorer/job_queue.h"
#include "scorer/preprocess_pool.h"
#include "scorer/score_job.h"
#include "scorer/scorer_worker.h"
#include "scorer/wait_group.h"

namespace photo_scorer {
namespace {

// One decoding thread per core; each request keeps as many of its photos in hand
// at once, enough to keep every core busy on a lone request.
std::size_t preprocessThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

class PooledPhotoScores final : public PhotoScores {
 public:
  PooledPhotoScores(std::unique_ptr<PreprocessPool::Stream> tensors, JobQueue<ScoreJob>& jobs)
      : tensors_(std::move(tensors)), jobs_(jobs) {}

  Result<float> next() override {
    Result<std::vector<float>> tensor = tensors_->next();
    if (!tensor) return std::unexpected(tensor.error());
    return submitJob(jobs_, std::move(*tensor));
  }

 private:
  std::unique_ptr<PreprocessPool::Stream> tensors_;
  // Owned by Scorer::Worker, so next must not be called once Close has destroyed that.
  JobQueue<ScoreJob>& jobs_;
};

}  // namespace

struct Scorer::Worker {
  explicit Worker(std::unique_ptr<OrtRuntime> loaded) : runtime(std::move(loaded)) {}

  // Declared first, so destroyed last: the worker's session needs it to the end.
  std::unique_ptr<OrtRuntime> runtime;
  JobQueue<ScoreJob> jobs{kJobQueueCapacity};
  WaitGroup running;
  std::unique_ptr<PreprocessPool> preprocessing;
};

Result<std::unique_ptr<Scorer>> NewScorer(const std::string& libPath, const std::string& modelPath,
                                          ScorerSettings settings) {
  Result<std::unique_ptr<OrtRuntime>> runtime = OrtRuntime::start(libPath);
  if (!runtime) return std::unexpected(runtime.error());
  // Plain new, because the constructor is private and std::make_unique is no friend. From here on
  // an early return destroys the scorer, whose destructor runs Close.
  std::unique_ptr<Scorer> scorer(new Scorer(std::move(*runtime)));
  Scorer::Worker& worker = *scorer->worker_;
  Result<std::unique_ptr<PreprocessPool>> pool = PreprocessPool::start(
      preprocessThreads(), preprocessThreads(),
      [settings](std::span<const std::uint8_t> jpeg) { return preprocessImage(jpeg, settings); });
  if (!pool) {
    return std::unexpected(Error::wrap("Error starting the preprocessing threads: ", pool.error()));
  }
  worker.preprocessing = std::move(*pool);
  // The worker and the found model are captured by reference: both live on the heap, so their
  // addresses hold when the scorer's pointer is handed to the caller. The path is copied, since
  // the caller's string may be gone before the thread reads it.
  Status started = worker.running.go([&worker, &found = *scorer->model_, modelPath] {
    scorerWorker(*worker.runtime, worker.jobs, modelPath, found);
  });
  if (!started) {
    return std::unexpected(Error::wrap("Error starting the scorer worker: ", started.error()));
  }
  return scorer;
}

Scorer::Scorer(std::unique_ptr<OrtRuntime> runtime)
    : model_(std::make_unique<FoundModel>()),
      worker_(std::make_unique<Worker>(std::move(runtime))) {}

Scorer::~Scorer() { Close(); }

Result<float> Scorer::Score(std::span<const std::uint8_t> jpeg) {
  return scoreInOrder({jpeg})->next();
}

std::unique_ptr<PhotoScores> Scorer::scoreInOrder(
    std::vector<std::span<const std::uint8_t>> jpegs) {
  return std::make_unique<PooledPhotoScores>(worker_->preprocessing->open(std::move(jpegs)),
                                             worker_->jobs);
}

const ModelDescription& Scorer::model() const { return model_->get(); }

// The order matters: closing the queue lets the worker drain it and return, and only after that
// wait may the queue and runtime it uses be destroyed. The null check lets the destructor follow
// an explicit Close.
void Scorer::Close() {
  if (worker_ == nullptr) return;
  worker_->jobs.close();
  worker_->running.wait();
  worker_.reset();
}

}  // namespace photo_scorer
