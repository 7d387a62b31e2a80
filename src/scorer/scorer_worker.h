// The scorer's worker: the one thread that owns the inference session and runs
// every job taken from the scorer's queue, one at a time, in queue order.
//
// Every job that reaches the queue is answered exactly once. When the worker can no
// longer serve (its session failed to open, or a fault ended it) it closes the
// queue, so that later callers are refused at once, and answers whatever is still
// queued with kScorerUnavailable: no caller ever waits for a worker that is gone.
// Its texts that other programs read (kScorerUnavailable, kSessionInitFailed,
// kWorkerPanic) are in common/log_lines.h.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/common.h"
#include "model/model.h"
#include "scorer/found_model.h"
#include "scorer/job_queue.h"
#include "scorer/job_runner.h"
#include "scorer/score_job.h"

namespace photo_scorer {

inline constexpr std::size_t kJobQueueCapacity = 4;

using JobRunnerOpener = std::function<Result<std::unique_ptr<JobRunner>>()>;

// The worker's body on a runner of any kind: opens the runner, serves `jobs` until
// it is closed and empty, and catches any exception that escapes, logging it after
// kWorkerPanic and failing the job in progress with that text. A runner that fails
// to open is logged after kSessionInitFailed.
void serveJobs(JobQueue<ScoreJob>& jobs, const JobRunnerOpener& openRunner);

// The worker's body on the model at `modelPath`: loads and checks it (loadModel),
// logs the model line once the session opened, sets `found` to what it found and
// serves `jobs` with it (a model that does not fit is served all the same). A model
// that does not open is set in `found` after the line of kSessionInitFailed, so
// that whatever a waiting reader logs comes after it. `found` is set in every case.
void scorerWorker(const OrtRuntime& runtime, JobQueue<ScoreJob>& jobs, const std::string& modelPath,
                  FoundModel& found);

// Queues `input` for the worker and waits for its reply; kScorerUnavailable at
// once when the queue no longer takes jobs.
Result<float> submitJob(JobQueue<ScoreJob>& jobs, std::vector<float> input);

}  // namespace photo_scorer
