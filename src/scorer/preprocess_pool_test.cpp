#include "scorer/preprocess_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace photo_scorer {
namespace {

using namespace std::chrono_literals;

// Photos are one-byte stand-ins: the byte names the photo. Preparing one gives a
// tensor holding that byte, or fails for the bytes listed as failing; photos
// whose byte is at least kHeld wait until the test lets them go.
constexpr std::uint8_t kHeld = 100;

class Photos {
 public:
  explicit Photos(std::initializer_list<std::uint8_t> names) : bytes_(names) {}
  std::vector<std::span<const std::uint8_t>> spans() const {
    std::vector<std::span<const std::uint8_t>> spans;
    for (const std::uint8_t& byte : bytes_) spans.emplace_back(&byte, 1);
    return spans;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// What the workers did: which photos they prepared, in the order they started
// them, and how many were being prepared at once at most.
class Recorder {
 public:
  PreparePhoto prepare() {
    return [this](std::span<const std::uint8_t> photo) -> PreparedTensor {
      const std::uint8_t name = photo[0];
      std::unique_lock lock(mutex_);
      started_.push_back(name);
      maxBusy_ = std::max(maxBusy_, ++busy_);
      changed_.notify_all();
      changed_.wait(lock, [&] { return name < kHeld || released_ > 0; });
      if (name >= kHeld) --released_;
      --busy_;
      if (name == 13) return fail("unlucky photo");
      if (name == 66) throw std::bad_alloc();
      return std::vector<float>{float(name)};
    };
  }

  // Lets `count` held photos finish.
  void release(int count) {
    std::lock_guard lock(mutex_);
    released_ += count;
    changed_.notify_all();
  }

  // Waits until `count` photos have started; false after a second without.
  bool waitStarted(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 1s, [&] { return started_.size() >= count; });
  }

  std::vector<std::uint8_t> started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

  int maxBusy() {
    std::lock_guard lock(mutex_);
    return maxBusy_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint8_t> started_;
  int busy_ = 0;
  int maxBusy_ = 0;
  int released_ = 0;
};

std::unique_ptr<PreprocessPool> startPool(std::size_t threads, std::size_t ahead,
                                          Recorder& recorder) {
  Result<std::unique_ptr<PreprocessPool>> pool =
      PreprocessPool::start(threads, ahead, recorder.prepare());
  EXPECT_TRUE(pool.has_value());
  return std::move(*pool);
}

std::string nameOf(const PreparedTensor& tensor) {
  return tensor ? std::to_string(int((*tensor)[0])) : tensor.error().message();
}

TEST(PreprocessPool, GivesEachPhotoInItsOrderWhateverOrderTheyFinishIn) {
  Recorder recorder;
  auto pool = startPool(3, 3, recorder);
  // 101 is held, so the photos behind it finish first.
  Photos photos{101, 2, 13, 4, 5};
  auto stream = pool->open(photos.spans());
  ASSERT_TRUE(recorder.waitStarted(3));
  std::this_thread::sleep_for(20ms);
  recorder.release(1);
  for (const char* want : {"101", "2", "unlucky photo", "4", "5"}) {
    EXPECT_EQ(nameOf(stream->next()), want);
  }
}

TEST(PreprocessPool, StartsAtMostAheadPhotosOfAStreamBeforeTheyAreTaken) {
  Recorder recorder;
  auto pool = startPool(4, 2, recorder);
  Photos photos{1, 2, 3, 4, 5};
  auto stream = pool->open(photos.spans());
  ASSERT_TRUE(recorder.waitStarted(2));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(recorder.started().size(), 2u);
  EXPECT_EQ(nameOf(stream->next()), "1");
  ASSERT_TRUE(recorder.waitStarted(3));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(recorder.started().size(), 3u);
}

TEST(PreprocessPool, PreparesAtMostOnePhotoPerThreadAtOnce) {
  Recorder recorder;
  auto pool = startPool(2, 8, recorder);
  Photos first{101, 102, 103}, second{104, 105, 106};
  auto a = pool->open(first.spans());
  auto b = pool->open(second.spans());
  ASSERT_TRUE(recorder.waitStarted(2));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(recorder.started().size(), 2u);
  recorder.release(6);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(a->next());
    EXPECT_TRUE(b->next());
  }
  EXPECT_EQ(recorder.maxBusy(), 2);
}

TEST(PreprocessPool, StreamsTakeTurnsSoALateSmallOneIsNotStarved) {
  Recorder recorder;
  auto pool = startPool(1, 4, recorder);
  Photos big{101, 102, 103, 104, 105, 106}, other{111, 112, 113}, small{7};
  auto bigStream = pool->open(big.spans());
  ASSERT_TRUE(recorder.waitStarted(1));  // the lone thread holds 101
  auto otherStream = pool->open(other.spans());
  auto smallStream = pool->open(small.spans());
  std::future<PreparedTensor> smallResult =
      std::async(std::launch::async, [&] { return smallStream->next(); });
  // 101 ends, then the other stream's 111 has its turn, then the small stream's.
  recorder.release(2);
  EXPECT_EQ(nameOf(smallResult.get()), "7");
  recorder.release(7);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(bigStream->next());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(otherStream->next());
  // One photo from each stream in turn; the big one goes on alone once the
  // others have no photo left to start.
  const std::vector<std::uint8_t> want = {101, 111, 7, 102, 112, 103, 113, 104, 105, 106};
  EXPECT_EQ(recorder.started(), want);
}

TEST(PreprocessPool, DroppingAStreamStartsNothingMoreAndWaitsForItsPhotosInHand) {
  Recorder recorder;
  auto pool = startPool(2, 2, recorder);
  Photos photos{101, 102, 103, 104};
  auto stream = pool->open(photos.spans());
  ASSERT_TRUE(recorder.waitStarted(2));
  std::future<void> dropped = std::async(std::launch::async, [&] { stream.reset(); });
  EXPECT_EQ(dropped.wait_for(50ms), std::future_status::timeout);
  recorder.release(2);
  dropped.get();
  std::this_thread::sleep_for(20ms);
  // The two threads take the first two photos at once, so either may log first.
  std::vector<std::uint8_t> started = recorder.started();
  std::sort(started.begin(), started.end());
  EXPECT_EQ(started, (std::vector<std::uint8_t>{101, 102}));

  // The pool goes on serving the next stream.
  Photos later{8};
  EXPECT_EQ(nameOf(pool->open(later.spans())->next()), "8");
}

TEST(PreprocessPool, AnExceptionWhilePreparingReachesTheStreamsOwner) {
  Recorder recorder;
  auto pool = startPool(1, 1, recorder);
  Photos photos{66, 9};
  auto stream = pool->open(photos.spans());
  EXPECT_THROW(stream->next(), std::bad_alloc);
  EXPECT_EQ(nameOf(stream->next()), "9");
}

TEST(PreprocessPool, AStreamOfNoPhotosNeedsNoThread) {
  Recorder recorder;
  auto pool = startPool(1, 1, recorder);
  auto stream = pool->open({});
  stream.reset();
  EXPECT_TRUE(recorder.started().empty());
}

}  // namespace
}  // namespace photo_scorer
