// The score cache opened by the cache tests, where a cache that will not open ends
// the test, and the error of one that will not.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "cache/cache.h"

namespace photo_scorer {

inline std::unique_ptr<Cache> openCache(const std::string& path) {
  Result<std::unique_ptr<Cache>> cache = NewCache(path);
  if (!cache) throw std::runtime_error("NewCache: " + cache.error().message());
  return std::move(*cache);
}

inline std::string newCacheError(const std::string& path) {
  Result<std::unique_ptr<Cache>> cache = NewCache(path);
  return cache ? "(no error)" : cache.error().message();
}

}  // namespace photo_scorer
