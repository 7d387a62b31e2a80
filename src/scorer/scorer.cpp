#include "scorer/scorer.h"

#include "scorer/job_queue.h"
#include "scorer/ort_runtime.h"
#include "scorer/preprocess.h"
#include "scorer/score_job.h"
#include "scorer/scorer_worker.h"
#include "scorer/wait_group.h"

namespace photo_scorer {

struct Scorer::Worker {
  explicit Worker(std::unique_ptr<OrtRuntime> loaded) : runtime(std::move(loaded)) {}

  // Declared first, so destroyed last: the worker's session needs it to the end.
  std::unique_ptr<OrtRuntime> runtime;
  JobQueue<ScoreJob> jobs{kJobQueueCapacity};
  WaitGroup running;
};

Result<std::unique_ptr<Scorer>> NewScorer(const std::string& libPath,
                                          const std::string& modelPath) {
  Result<std::unique_ptr<OrtRuntime>> runtime = OrtRuntime::start(libPath);
  if (!runtime) return std::unexpected(runtime.error());
  std::unique_ptr<Scorer> scorer(new Scorer(std::move(*runtime)));
  Scorer::Worker& worker = *scorer->worker_;
  Status started = worker.running.go(
      [&worker, modelPath] { scorerWorker(*worker.runtime, worker.jobs, modelPath); });
  if (!started) {
    return std::unexpected(Error::wrap("Error starting the scorer worker: ", started.error()));
  }
  return scorer;
}

Scorer::Scorer(std::unique_ptr<OrtRuntime> runtime)
    : worker_(std::make_unique<Worker>(std::move(runtime))) {}

Scorer::~Scorer() { Close(); }

Result<float> Scorer::Score(std::span<const std::uint8_t> jpeg) {
  Result<std::vector<float>> tensor = preprocessImage(jpeg);
  if (!tensor) return std::unexpected(tensor.error());
  return submitJob(worker_->jobs, std::move(*tensor));
}

void Scorer::Close() {
  if (worker_ == nullptr) return;
  worker_->jobs.close();
  worker_->running.wait();
  worker_.reset();
}

}  // namespace photo_scorer
