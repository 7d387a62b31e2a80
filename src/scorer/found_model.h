// FoundModel: the description of the worker's model, set once by the worker and
// read by any number of threads, each waiting until it is set. Once set it never
// changes, so the reference a reader gets stays valid as long as the FoundModel.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "scorer/scorer.h"

namespace photo_scorer {

class FoundModel {
 public:
  // The first call sets the description and wakes the readers; later calls are
  // ignored.
  void set(ModelDescription description) {
    {
      std::lock_guard lock(mutex_);
      if (description_) return;
      description_ = std::move(description);
    }
    ready_.notify_all();
  }

  // Waits until the description is set.
  const ModelDescription& get() const {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return description_.has_value(); });
    return *description_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable ready_;
  std::optional<ModelDescription> description_;
};

}  // namespace photo_scorer
