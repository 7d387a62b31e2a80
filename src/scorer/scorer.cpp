#include "scorer/scorer.h"

#include "scorer/ort_runtime.h"
#include "scorer/preprocess.h"
#include "scorer/scorer_worker.h"

namespace {

constexpr int kWorkerCount = 1;

}  // namespace

Result<std::unique_ptr<Scorer>> NewScorer(const std::string& libPath,
                                          const std::string& modelPath) {
  Result<std::unique_ptr<OrtRuntime>> runtime = OrtRuntime::Start(libPath);
  if (!runtime) return std::unexpected(runtime.error());
  std::unique_ptr<Scorer> scorer(new Scorer(std::move(*runtime)));
  for (int i = 0; i < kWorkerCount; ++i) {
    Status started = scorer->wg_.Go(
        [raw = scorer.get(), modelPath] { scorerWorker(*raw->runtime_, raw->jobs_, modelPath); });
    if (!started) {
      return std::unexpected(Error::Wrap("Error starting the scorer worker: ", started.error()));
    }
  }
  return scorer;
}

Scorer::Scorer(std::unique_ptr<OrtRuntime> runtime)
    : jobs_(kJobQueueCapacity), runtime_(std::move(runtime)) {}

Scorer::~Scorer() { Close(); }

Result<float> Scorer::Score(std::span<const std::uint8_t> jpeg) {
  Result<std::vector<float>> tensor = preprocessImage(jpeg);
  if (!tensor) return std::unexpected(tensor.error());
  return submitJob(jobs_, std::move(*tensor));
}

void Scorer::Close() {
  if (runtime_ == nullptr) return;
  jobs_.Close();
  wg_.Wait();
  runtime_.reset();
}
