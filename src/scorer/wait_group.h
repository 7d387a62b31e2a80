// WaitGroup: counts the running workers of one owner, each on a thread of its own.
//
// go() counts a worker before its thread starts, so a wait() that comes early
// still waits for it. Both are called from the owner's thread only.
#pragma once

#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "common/common.h"

namespace photo_scorer {

class WaitGroup {
 public:
  WaitGroup() = default;
  WaitGroup(const WaitGroup&) = delete;
  WaitGroup& operator=(const WaitGroup&) = delete;
  ~WaitGroup() { wait(); }

  // Starts `body` on a thread of its own, or says why no thread could be made.
  Status go(std::function<void()> body) {
    try {
      threads_.emplace_back(std::move(body));
    } catch (const std::system_error& error) {
      return fail(error.what());
    }
    return {};
  }

  // Returns once every worker has ended.
  void wait() {
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  std::vector<std::thread> threads_;
};

}  // namespace photo_scorer
