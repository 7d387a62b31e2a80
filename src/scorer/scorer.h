// scorer: from the bytes of one JPEG photo to its aesthetic score. The Scorer
// loads ONNX Runtime when it is made; one worker thread owns the inference session
// and runs the model one job at a time, fed by a bounded queue. Photos are decoded
// and resampled (preprocessImage) on a pool of threads, one per core, shared by
// every caller; only the model run goes through the worker. The worker first checks
// that its model fits (loadModel, the same check as the client's --check-model),
// logs what it found in the model line and keeps it for Scorer::model.
//
// Threads: Score, scoreInOrder and model may be called from any number of threads
// at once; the PhotoScores that scoreInOrder gives belongs to one thread at a time;
// Close is called at most once, when no call is in progress. preprocessImage,
// modelLogLine and modelFileHash are safe from any number of threads at once;
// loadModel too, each call on its own session.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/common.h"
#include "model/model.h"

namespace photo_scorer {

class PhotoScores;
class FoundModel;

// The picture that the fit check scores, drawn by the program itself.
inline constexpr int kCheckPictureWidth = 320;
inline constexpr int kCheckPictureHeight = 240;

// What a fit check found of a model file; handed out as const once the check is done.
struct ModelDescription {
  // The model file as it was named.
  std::string path;
  // The first 16 lowercase hex digits of the SHA-256 of the file's bytes; empty when
  // the file cannot be read.
  std::string sha256Prefix;
  // Whether an inference session opened on it.
  bool loaded = false;
  // Why it does not load (the session's error) or does not fit (one text each);
  // empty when it fits.
  std::vector<std::string> problems;
  // Every input and output of the session; empty when it did not load.
  ModelSignature signature;
  // The output's last dimension, the number of ratings; 0 when unknown.
  std::int64_t ratings = 0;
  // The mean rating of the built-in picture, once it was scored.
  std::optional<float> pictureScore;

  bool fits() const { return loaded && problems.empty(); }
  // The tensors the service feeds and reads, by their names; null when missing.
  const TensorSignature* input() const;
  const TensorSignature* output() const;
};

// How far from 1 the sum of a distribution's values may be.
inline constexpr double kDistributionSumTolerance = 1e-3;

// The fit check: opens a session on `modelPath` and checks its input "input"
// (float, 1 x 3 x 224 x 224, open dimensions accepted) and output "predictions"
// (float, [1,N], [?,N] or [N], N >= 2); when both fit, scores the built-in picture
// and checks that the output is a distribution (every value at least 0, their sum
// within kDistributionSumTolerance of 1) whose mean lies between 1 and N. Never
// fails: every fault is one of the description's problems. `session` is the opened
// session, to serve with, or why it did not open.
struct LoadedModel {
  ModelDescription description;
  Result<ModelSession> session;
};
LoadedModel loadModel(const OrtRuntime& runtime, const std::string& modelPath);

// The model line of `model` (common/log_lines.h): path, hash, input, output, ratings
// and whether it fits. Written by the worker once its session opened.
std::string modelLogLine(const ModelDescription& model);

// The first 16 lowercase hex digits of the SHA-256 of the file's bytes, read in
// pieces; "cannot read 'PATH': REASON" when it cannot be read.
Result<std::string> modelFileHash(const std::string& path);
// The same digits for a file's bytes already in memory; "" when no SHA-256 digest is
// available.
std::string modelBytesHash(std::string_view bytes);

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

  // What the worker found of its model: the fit check's description, ready once the
  // worker has opened the model or failed to. Waits until then (at start-up, for as
  // long as loading and checking the model take). Stays valid after Close.
  const ModelDescription& model() const;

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

  // Set by the worker; declared before the worker, which it outlives.
  std::unique_ptr<FoundModel> model_;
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
