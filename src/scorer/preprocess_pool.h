// PreprocessPool: the threads that turn photos into model inputs, one per core,
// shared by every request of the service.
//
// Each request opens a stream over its photos and takes their tensors back one by
// one, in its own order. Workers start the photos of a stream in that order, a
// bounded number ahead of what the stream's owner has taken, so that the next
// photos of a request are ready while the current one is inferred, and the
// memory held for photos waiting to be taken stays bounded. Between streams the
// workers take turns, one photo each round, so a request of many photos never
// holds up one of few that came after it. As only the pool's threads decode, it
// also bounds how many photos decode at once, and so the decoder memory held.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "common/common.h"

namespace photo_scorer {

// A model input, or why the photo could not become one.
using PreparedTensor = Result<std::vector<float>>;
using PreparePhoto = std::function<PreparedTensor(std::span<const std::uint8_t> jpeg)>;

class PreprocessPool {
 public:
  class Stream;

  // Starts `threadCount` threads (at least one) that run `prepare`, or says why
  // they could not all be started. `ahead` is how many photos of one stream may be
  // started and not yet taken (at least one).
  static Result<std::unique_ptr<PreprocessPool>> start(std::size_t threadCount, std::size_t ahead,
                                                       PreparePhoto prepare);

  // No stream may outlive the pool.
  ~PreprocessPool();
  PreprocessPool(const PreprocessPool&) = delete;
  PreprocessPool& operator=(const PreprocessPool&) = delete;

  // A stream over `photos`. A photo's bytes must stay alive and unchanged until its
  // tensor has been taken or the stream is gone.
  std::unique_ptr<Stream> open(std::vector<std::span<const std::uint8_t>> photos);

 private:
  struct StreamState;
  PreprocessPool(std::size_t ahead, PreparePhoto prepare);
  void work();
  StreamState* nextStreamToStart();

  const std::size_t ahead_;
  const PreparePhoto prepare_;
  std::mutex mutex_;
  std::condition_variable hasWork_;
  // The open streams in the order they take turns, and whose turn comes next.
  std::vector<StreamState*> streams_;
  std::size_t turn_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

class PreprocessPool::Stream {
 public:
  // The tensor of the next photo, in the order given to open, waiting until it is
  // ready. Called at most once per photo.
  PreparedTensor next();

  // Photos not yet started are dropped; waits for those being prepared.
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

 private:
  friend class PreprocessPool;
  Stream(PreprocessPool& pool, std::unique_ptr<StreamState> state);

  PreprocessPool& pool_;
  std::unique_ptr<StreamState> state_;
};

}  // namespace photo_scorer
