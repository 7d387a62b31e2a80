// JobRunner: what the scorer's worker runs each job's input through; in the
// service, the model's session (scorer_worker.cpp). Used by the worker's thread alone.
#pragma once

#include <span>

#include "common/common.h"

namespace photo_scorer {

class JobRunner {
 public:
  virtual ~JobRunner() = default;
  // The mean rating for one input tensor, or why it could not be had.
  virtual Result<float> run(std::span<float> input) = 0;
};

}  // namespace photo_scorer
