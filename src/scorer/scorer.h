// scorer: from the bytes of one JPEG photo to its aesthetic score. The Scorer
// loads ONNX Runtime when it is made; one worker thread owns the inference session
// and runs the model one job at a time, fed by a bounded queue. Photos are decoded
// and resampled (preprocessImage) on a pool of threads, one per core, shared by
// every caller; only the model run goes through the worker.
//
// Threads: Score and scoreInOrder may be called from any number of threads at
// once; the PhotoScores that scoreInOrder gives belongs to one thread at a time;
// Close is called at most once, when no call is in progress. preprocessImage is
// safe from any number of threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/common.h"

namespace photo_scorer {

class OrtRuntime;
class PhotoScores;

// What the scorer makes of each photo before the model sees it.
struct ScorerSettings {
  // Turn each photo upright by its Exif orientation before it is resampled.
  bool applyOrientation = false;
};

class Scorer {
 public:
  // The mean rating of the photo, or why it could not be scored. Blocks until the
  // worker has answered; returns an error at once when no worker serves.
  Result<float> Score(std::span<const std::uint8_t> jpeg);

  // The photos of one request, to be scored one after another in this order; the
  // photos further on are decoded while one is inferred. A photo's bytes must stay
  // alive until its score has been given or the result is dropped.
  std::unique_ptr<PhotoScores> scoreInOrder(std::vector<std::span<const std::uint8_t>> jpegs);

  // Answers every queued job, ends the worker and unloads ONNX Runtime. Called at
  // most once, when no Score call is in progress. The service itself never calls it.
  void Close();

  // Closes the scorer unless Close has run.
  ~Scorer();

 private:
  friend Result<std::unique_ptr<Scorer>> NewScorer(const std::string& libPath,
                                                   const std::string& modelPath,
                                                   ScorerSettings settings);
  explicit Scorer(std::unique_ptr<OrtRuntime> runtime);

  // The runtime, the worker's queue and the worker itself; null once closed.
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

class PhotoScores {
 public:
  // The score of the next photo, as Score gives it. Called at most once per photo.
  virtual Result<float> next() = 0;
  // Drops the photos not asked for; waits for those being decoded.
  virtual ~PhotoScores() = default;
};

// Loads ONNX Runtime from `libPath` and starts the worker on `modelPath`; every
// photo is preprocessed with `settings`. Returns once the runtime is loaded and the
// worker started: a model that fails to open is logged by the worker and does not
// fail this call.
Result<std::unique_ptr<Scorer>> NewScorer(const std::string& libPath, const std::string& modelPath,
                                          ScorerSettings settings = {});

// preprocessImage: JPEG bytes in, the model's input tensor out.
//
// The photo is decoded at full resolution, resampled to 224 x 224 with a tent
// filter, normalised with the ImageNet channel statistics and laid out as three
// planes (R, G, B) of 224 rows of 224 float32 values. The arithmetic is fixed to the
// bit, because the tensor decides the score. With settings.applyOrientation the
// decoded planes are first turned upright by the file's Exif orientation, each at
// its own resolution, and the upright photo is resampled the same way; a file
// without an orientation, or with orientation 1, gives the tensor it gives without
// the setting. Returns the kTensorSize-value tensor, or the JPEG decoder's error
// unchanged.
Result<std::vector<float>> preprocessImage(std::span<const std::uint8_t> data,
                                           ScorerSettings settings = {});

}  // namespace photo_scorer
