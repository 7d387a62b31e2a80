// The worker on real models: the jobs it serves and the failures it passes on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "scorer/scorer_worker.h"
#include "support/ort_test_support.h"

namespace photo_scorer {

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// A model whose input has the wrong name still loads, so the failure shows up only when a job is
// run.
TEST(ScorerWorker, MissingInputNameFailsEveryJobWhileTheWorkerServes) {
  JobQueue<ScoreJob> jobs(kJobQueueCapacity);
  FoundModel found;
  // The capture starts before the thread does, so the line that the worker logs about the model
  // cannot be written too early to be caught.
  testing::internal::CaptureStderr();
  std::thread worker(
      [&] { scorerWorker(sharedRuntime(), jobs, modelPath("misnamed_input"), found); });
  // What it found is told before any job is served, and the model is served all the
  // same.
  const ModelDescription& model = found.get();
  EXPECT_EQ(testing::internal::GetCapturedStderr().substr(kLogTimestampLength),
            modelLogLine(model) + "\n");
  EXPECT_TRUE(model.loaded);
  EXPECT_FALSE(model.fits());
  // Three jobs in a row show that a failed run does not end the worker: each one gets the network
  // error, not the reply of a queue that is no longer served.
  for (int i = 0; i < 3; ++i) {
    Result<float> score = submitJob(jobs, tensorStartingWith({0.5f}));
    ASSERT_FALSE(score);
    EXPECT_THAT(score.error().message(), StartsWith("Error running network: "));
    // An assertion, because the next line reads through the cause.
    ASSERT_NE(score.error().cause(), nullptr);
    EXPECT_THAT(score.error().cause()->message(), HasSubstr("input"));
  }
  // The worker goes on serving until the queue is closed, so join() would not return without this.
  jobs.close();
  worker.join();
}

TEST(ScorerWorker, ClosedQueueOfRealJobsIsScoredBeforeTheWorkerEnds) {
  JobQueue<ScoreJob> jobs(kJobQueueCapacity);
  std::vector<std::future<ScoreReply>> replies;
  for (float rating : {1.0f, 2.0f, 3.0f}) {
    // The second tensor value is half the rating: 0.5, 1.0 and 1.5 go in, and 1, 2 and 3 must come
    // out.
    ScoreJob job{tensorStartingWith({0.0f, rating / 2.0f}), {}};
    replies.push_back(job.result.get_future());
    ASSERT_TRUE(jobs.send(job));
  }
  // Closed before the worker runs on this same thread, so the call below returns once the three
  // waiting jobs are served.
  jobs.close();
  FoundModel found;
  scorerWorker(sharedRuntime(), jobs, modelPath("first10"), found);
  EXPECT_EQ(replies[0].get(), 1.0f);
  EXPECT_EQ(replies[1].get(), 2.0f);
  EXPECT_EQ(replies[2].get(), 3.0f);
}

TEST(ScorerWorker, ModelThatDoesNotOpenIsToldAfterItsFailureIsLogged) {
  JobQueue<ScoreJob> jobs(kJobQueueCapacity);
  FoundModel found;
  testing::internal::CaptureStderr();
  std::thread worker([&] { scorerWorker(sharedRuntime(), jobs, modelPath("not_a_model"), found); });
  // Reading the captured log right after get() returns is what checks the order: the failure line
  // must already be there.
  const ModelDescription& model = found.get();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(model.loaded);
  ASSERT_EQ(model.problems.size(), 1u);
  EXPECT_EQ(log.substr(kLogTimestampLength), kSessionInitFailed + model.problems[0] + "\n");
  // The queue is never closed here, so this join() also shows that the worker ends by itself when
  // the model does not open.
  worker.join();
}

}  // namespace

}  // namespace photo_scorer
