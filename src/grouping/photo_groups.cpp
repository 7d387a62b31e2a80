#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "grouping/grouping.h"

namespace photo_scorer {

namespace {

// Sets of photos joined by links, each named by one of its photos.
class JoinedSets {
 public:
  explicit JoinedSets(std::size_t count) : parent_(count) {
    std::iota(parent_.begin(), parent_.end(), std::size_t{0});
  }
  std::size_t find(std::size_t photo) {
    while (parent_[photo] != photo) {
      parent_[photo] = parent_[parent_[photo]];
      photo = parent_[photo];
    }
    return photo;
  }
  void join(std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    // The earlier photo names the set.
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<std::size_t> parent_;
};

// How far apart two times are, without overflow however far that is.
std::uint64_t apart(std::int64_t a, std::int64_t b) {
  return a >= b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

}  // namespace

bool photosLinked(const GroupedPhoto& a, const GroupedPhoto& b, std::int64_t windowNs) {
  if (!a.hashed || !b.hashed) return false;
  if (a.hash == b.hash) return true;
  return apart(a.captureTimeNs, b.captureTimeNs) <= static_cast<std::uint64_t>(windowNs) &&
         hashDistance(a.hash, b.hash) <= kMaxLinkedHashDistance;
}

PhotoGroups groupPhotos(std::span<const GroupedPhoto> photos, std::int64_t windowNs) {
  JoinedSets sets(photos.size());
  // Equal hashes, whatever the times.
  std::unordered_map<std::uint64_t, std::size_t> firstWithHash;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    if (!photos[i].hashed) continue;
    auto [found, added] = firstWithHash.emplace(photos[i].hash, i);
    if (!added) sets.join(found->second, i);
  }
  // Photos within the window of each other, met in the order of their times.
  std::vector<std::size_t> byTime(photos.size());
  std::iota(byTime.begin(), byTime.end(), std::size_t{0});
  std::ranges::stable_sort(byTime, {}, [&](std::size_t i) { return photos[i].captureTimeNs; });
  for (std::size_t a = 0; a < byTime.size(); ++a) {
    const GroupedPhoto& first = photos[byTime[a]];
    for (std::size_t b = a + 1; b < byTime.size(); ++b) {
      const GroupedPhoto& later = photos[byTime[b]];
      if (apart(later.captureTimeNs, first.captureTimeNs) > static_cast<std::uint64_t>(windowNs)) {
        break;
      }
      if (photosLinked(first, later, windowNs)) sets.join(byTime[a], byTime[b]);
    }
  }
  PhotoGroups groups;
  groups.groupOf.resize(photos.size());
  groups.best.resize(photos.size());
  std::unordered_map<std::size_t, std::size_t> numberOfSet;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    auto [found, added] = numberOfSet.emplace(sets.find(i), numberOfSet.size() + 1);
    groups.groupOf[i] = found->second;
    groups.best[i] = added;
  }
  return groups;
}

}  // namespace photo_scorer
