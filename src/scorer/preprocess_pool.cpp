#include "scorer/preprocess_pool.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <variant>

namespace photo_scorer {

// One stream's photos and what has become of them; guarded by the pool's mutex.
struct PreprocessPool::StreamState {
  // What a worker made of one photo. An exception (out of memory, say) is carried
  // to the stream's owner, whose thread would have met it had it decoded itself.
  using Prepared = std::variant<PreparedTensor, std::exception_ptr>;

  std::vector<std::span<const std::uint8_t>> photos;
  std::vector<std::optional<Prepared>> prepared;
  std::size_t started = 0;
  std::size_t taken = 0;
  std::size_t preparing = 0;
  bool closing = false;
  // A photo of this stream is ready, or one fewer is being prepared.
  std::condition_variable changed;

  bool canStart(std::size_t ahead) const {
    return !closing && started < photos.size() && started < taken + ahead;
  }
};

Result<std::unique_ptr<PreprocessPool>> PreprocessPool::start(std::size_t threadCount,
                                                              std::size_t ahead,
                                                              PreparePhoto prepare) {
  std::unique_ptr<PreprocessPool> pool(new PreprocessPool(ahead, std::move(prepare)));
  try {
    for (std::size_t i = 0; i < std::max<std::size_t>(threadCount, 1); ++i) {
      pool->threads_.emplace_back([&pool = *pool] { pool.work(); });
    }
  } catch (const std::system_error& error) {
    return fail(error.what());  // the threads already started end with the pool
  }
  return pool;
}

PreprocessPool::PreprocessPool(std::size_t ahead, PreparePhoto prepare)
    : ahead_(std::max<std::size_t>(ahead, 1)), prepare_(std::move(prepare)) {}

PreprocessPool::~PreprocessPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  hasWork_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::unique_ptr<PreprocessPool::Stream> PreprocessPool::open(
    std::vector<std::span<const std::uint8_t>> photos) {
  auto state = std::make_unique<StreamState>();
  state->prepared.resize(photos.size());
  state->photos = std::move(photos);
  {
    std::lock_guard lock(mutex_);
    streams_.push_back(state.get());
  }
  hasWork_.notify_all();
  return std::unique_ptr<Stream>(new Stream(*this, std::move(state)));
}

PreprocessPool::StreamState* PreprocessPool::nextStreamToStart() {
  for (std::size_t k = 0; k < streams_.size(); ++k) {
    const std::size_t index = (turn_ + k) % streams_.size();
    if (streams_[index]->canStart(ahead_)) {
      turn_ = index + 1;
      return streams_[index];
    }
  }
  return nullptr;
}

void PreprocessPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    StreamState* stream = nullptr;
    hasWork_.wait(lock, [&] {
      stream = nextStreamToStart();
      return stream != nullptr || stopping_;
    });
    if (stream == nullptr) return;
    const std::size_t index = stream->started++;
    ++stream->preparing;
    const std::span<const std::uint8_t> photo = stream->photos[index];
    lock.unlock();
    std::optional<StreamState::Prepared> prepared;
    try {
      prepared.emplace(prepare_(photo));
    } catch (...) {
      prepared.emplace(std::current_exception());
    }
    lock.lock();
    stream->prepared[index] = std::move(prepared);
    --stream->preparing;
    stream->changed.notify_all();
  }
}

PreprocessPool::Stream::Stream(PreprocessPool& pool, std::unique_ptr<StreamState> state)
    : pool_(pool), state_(std::move(state)) {}

PreparedTensor PreprocessPool::Stream::next() {
  StreamState& state = *state_;
  std::unique_lock lock(pool_.mutex_);
  const std::size_t index = state.taken;
  state.changed.wait(lock, [&] { return state.prepared[index].has_value(); });
  StreamState::Prepared prepared = std::move(*state.prepared[index]);
  state.prepared[index].reset();
  ++state.taken;
  lock.unlock();
  pool_.hasWork_.notify_one();  // one more photo of this stream may start
  if (auto* failure = std::get_if<std::exception_ptr>(&prepared)) std::rethrow_exception(*failure);
  return std::get<PreparedTensor>(std::move(prepared));
}

PreprocessPool::Stream::~Stream() {
  StreamState& state = *state_;
  std::unique_lock lock(pool_.mutex_);
  state.closing = true;
  state.changed.wait(lock, [&] { return state.preparing == 0; });
  std::vector<StreamState*>& streams = pool_.streams_;
  const auto place = std::find(streams.begin(), streams.end(), &state);
  // The stream whose turn was next keeps it.
  if (std::size_t(place - streams.begin()) < pool_.turn_) --pool_.turn_;
  streams.erase(place);
}

}  // namespace photo_scorer
