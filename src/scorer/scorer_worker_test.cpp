// How the worker serves its queue, on a runner that needs no model.
#include "scorer/scorer_worker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace photo_scorer {

namespace {

using testing::HasSubstr;

// Scores each input as its first value; throws on the value kThrow.
class FirstValueRunner : public JobRunner {
 public:
  // Compared exactly in run(), which works because the tests pass this same constant. It cannot be
  // used as an ordinary score.
  static constexpr float kThrow = -1.0f;
  Result<float> run(std::span<float> input) override {
    // An exception instead of a returned error, so that it leaves run() and reaches the worker's
    // handling of faults.
    if (input[0] == kThrow) throw std::runtime_error("boom");
    return input[0];
  }
};

Result<std::unique_ptr<JobRunner>> openFirstValueRunner() {
  return std::make_unique<FirstValueRunner>();
}

// Puts a job on the queue from this thread, so queue order is known.
std::future<ScoreReply> queueJob(JobQueue<ScoreJob>& jobs, float first) {
  ScoreJob job{{first}, {}};
  // The future is taken before the job is handed over to the queue.
  std::future<ScoreReply> reply = job.result.get_future();
  EXPECT_TRUE(jobs.send(job));
  return reply;
}

// submitJob() returns only with a reply, so each call needs a thread of its own.
// std::launch::async forces one; a deferred call would not reach the queue until its get().
std::future<Result<float>> submitAsync(JobQueue<ScoreJob>& jobs, float first) {
  return std::async(std::launch::async,
                    [&jobs, first] { return submitJob(jobs, std::vector<float>{first}); });
}

// A failed ASSERT leaves only this helper, and the test that called it goes on.
void expectUnavailable(const Result<float>& reply) {
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), kScorerUnavailable);
}

// The twelve threads reach the queue in no fixed order, so replies are matched by value: the
// caller that sent 7 must get 7.
TEST(ScorerWorker, EachCallerGetsTheReplyToItsOwnJob) {
  JobQueue<ScoreJob> jobs(kJobQueueCapacity);
  std::thread worker([&] { serveJobs(jobs, openFirstValueRunner); });
  std::vector<std::future<Result<float>>> replies;
  for (int i = 1; i <= 12; ++i) replies.push_back(submitAsync(jobs, static_cast<float>(i)));
  for (int i = 1; i <= 12; ++i) {
    Result<float> reply = replies[i - 1].get();
    ASSERT_TRUE(reply) << reply.error().message();
    EXPECT_EQ(*reply, static_cast<float>(i));
  }
  jobs.close();
  worker.join();
}

TEST(ScorerWorker, ClosedQueueIsServedToTheEndFirst) {
  JobQueue<ScoreJob> jobs(kJobQueueCapacity);
  std::vector<std::future<ScoreReply>> replies;
  for (int i = 1; i <= 3; ++i) replies.push_back(queueJob(jobs, static_cast<float>(i)));
  // With the queue closed first, serveJobs() can run on the test's own thread and still return,
  // after all three jobs.
  jobs.close();
  serveJobs(jobs, openFirstValueRunner);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(replies[i - 1].get(), static_cast<float>(i));
}

TEST(ScorerWorker, SessionFailureIsLoggedAndNoCallerWaits) {
  JobQueue<ScoreJob> jobs(kJobQueueCapacity);
  // A full queue and a caller waiting for room, all before the worker learns that
  // it cannot serve.
  std::vector<std::future<ScoreReply>> queued;
  for (int i = 1; i <= 4; ++i) queued.push_back(queueJob(jobs, static_cast<float>(i)));
  // This job may reach the queue before or after the worker gives up. The expected reply is the
  // same both ways, so the test does not depend on timing.
  std::future<Result<float>> waiting = submitAsync(jobs, 5.0f);

  testing::internal::CaptureStderr();
  serveJobs(jobs, []() -> Result<std::unique_ptr<JobRunner>> { return fail("no such model"); });
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("scorer: session init failed: no such model\n"));

  for (auto& reply : queued) expectUnavailable(reply.get());
  expectUnavailable(waiting.get());
  // A job that comes after the worker has ended is answered too, instead of waiting for a worker
  // that will not come.
  expectUnavailable(submitJob(jobs, {1.0f}));
}

TEST(ScorerWorker, FaultIsCaughtAndEveryCallerAnswered) {
  JobQueue<ScoreJob> jobs(kJobQueueCapacity);
  // The faulting job goes in first, so the second one is still waiting in the queue when run()
  // throws.
  std::future<ScoreReply> faulting = queueJob(jobs, FirstValueRunner::kThrow);
  std::future<ScoreReply> behind = queueJob(jobs, 2.0f);

  testing::internal::CaptureStderr();
  serveJobs(jobs, openFirstValueRunner);
  std::string log = testing::internal::GetCapturedStderr();

  EXPECT_THAT(log, HasSubstr("scorer worker panic: boom\n"));
  // Only the job that was being run gets the text of the exception; the one behind it and any
  // later one are told that the scorer is unavailable.
  Result<float> faulted = faulting.get();
  ASSERT_FALSE(faulted);
  EXPECT_EQ(faulted.error().message(), "scorer worker panic: boom");
  expectUnavailable(behind.get());
  expectUnavailable(submitJob(jobs, {1.0f}));
}

}  // namespace

}  // namespace photo_scorer
