// scoreJob: one model run asked of the scorer's worker, and its reply slot.
#pragma once

#include <future>
#include <vector>

#include "common/common.h"

namespace photo_scorer {

// The mean rating, or why the run failed.
using ScoreReply = Result<float>;

struct ScoreJob {
  // The model input. The worker owns it from the moment it takes the job and lends
  // it to ONNX Runtime as the input tensor's memory.
  std::vector<float> data;
  // Holds exactly one reply, so the worker never waits for the caller.
  std::promise<ScoreReply> result;
};

}  // namespace photo_scorer
