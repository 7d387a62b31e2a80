#include "scorer/scorer_worker.h"

#include <exception>
#include <optional>
#include <utility>

#include "common/common.h"

namespace photo_scorer {

namespace {

// The model's session as the worker's runner.
class ModelRunner final : public JobRunner {
 public:
  explicit ModelRunner(ModelSession session) : session_(std::move(session)) {}
  Result<float> run(std::span<float> input) override { return session_.run(input); }

 private:
  ModelSession session_;
};

// Runs jobs until the queue is closed and empty. `current` holds the job in
// progress, so that a fault in the middle of it still leaves it to be answered.
void serveOpenRunner(JobQueue<ScoreJob>& jobs, JobRunner& runner,
                     std::optional<ScoreJob>& current) {
  while ((current = jobs.receive())) {
    ScoreReply reply = runner.run(current->data);
    current->result.set_value(std::move(reply));
    current.reset();
  }
}

}  // namespace

void serveJobs(JobQueue<ScoreJob>& jobs, const JobRunnerOpener& openRunner) {
  std::unique_ptr<JobRunner> runner;
  std::optional<ScoreJob> current;
  std::optional<std::string> fault;
  try {
    Result<std::unique_ptr<JobRunner>> opened = openRunner();
    if (opened) {
      runner = std::move(*opened);
      serveOpenRunner(jobs, *runner, current);
    } else {
      logLine(kSessionInitFailed + opened.error().message());
    }
  } catch (const std::exception& caught) {
    fault = caught.what();
  } catch (...) {
    fault = kUnknownWorkerFault;
  }

  runner.reset();
  if (fault) {
    const std::string panic = kWorkerPanic + *fault;
    logLine(panic);
    if (current) current->result.set_value(std::unexpected(Error(panic)));
  }
  // After a normal end the queue is already closed and empty; otherwise nothing
  // will serve it again.
  jobs.close();
  while (std::optional<ScoreJob> left = jobs.receive()) {
    left->result.set_value(std::unexpected(Error(kScorerUnavailable)));
  }
}

void scorerWorker(const OrtRuntime& runtime, JobQueue<ScoreJob>& jobs, const std::string& modelPath,
                  FoundModel& found) {
  std::optional<ModelDescription> notLoaded;
  serveJobs(jobs, [&]() -> Result<std::unique_ptr<JobRunner>> {
    LoadedModel loaded = loadModel(runtime, modelPath);
    if (!loaded.session) {
      notLoaded = std::move(loaded.description);
      return std::unexpected(loaded.session.error());
    }
    logLine(modelLogLine(loaded.description));
    found.set(std::move(loaded.description));
    return std::make_unique<ModelRunner>(std::move(*loaded.session));
  });
  // A model that did not load is told once serveJobs has logged why. A fault that
  // ended the worker before it had told anything leaves the model unavailable; once
  // told, `found` keeps what it was told.
  if (!notLoaded) {
    notLoaded.emplace();
    notLoaded->path = modelPath;
    notLoaded->problems.push_back(kScorerUnavailable);
  }
  found.set(std::move(*notLoaded));
}

Result<float> submitJob(JobQueue<ScoreJob>& jobs, std::vector<float> input) {
  ScoreJob job{std::move(input), {}};
  std::future<ScoreReply> reply = job.result.get_future();
  if (!jobs.send(job)) return std::unexpected(Error(kScorerUnavailable));
  return reply.get();
}

}  // namespace photo_scorer
