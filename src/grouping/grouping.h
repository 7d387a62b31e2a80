// grouping: near-duplicates and bursts gathered into groups, so that a list shows
// the best photo of each.
//
// Each photo has a 64-bit difference hash of its thumbnail and a capture time. Two
// photos are linked when their hashes are equal, whatever their times, or when
// their capture times lie within a time window of each other and their hashes
// differ in at most kMaxLinkedHashDistance bits. A group is a set of photos
// connected by links: a burst whose neighbouring frames are alike is one group even
// when its first and last frames differ more.
//
// Pure functions, safe from any number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace photo_scorer {

// The most bits in which the hashes of two linked photos taken close together
// differ: a re-encode or the next frame of a burst stays within it, another
// picture does not.
inline constexpr int kMaxLinkedHashDistance = 6;
// The default time window, in seconds.
inline constexpr double kDefaultGroupWindowSeconds = 2.0;

// The difference hash of a picture of `width` x `height` RGB pixels (three bytes
// each, rows from the top): its brightness averaged onto 9 x 8 cells, one bit per
// pair of neighbouring cells of a row, set when the left one is brighter. Bit
// 8 * row + column, rows from the top.
std::uint64_t differenceHash(std::span<const std::uint8_t> rgb, int width, int height);

// The number of bits in which two hashes differ.
int hashDistance(std::uint64_t a, std::uint64_t b);

struct GroupedPhoto {
  std::uint64_t hash = 0;
  // A photo without a hash (its thumbnail could not be made) is linked to none.
  bool hashed = true;
  // When it was taken, in nanoseconds.
  std::int64_t captureTimeNs = 0;
};

// Whether two photos are linked, with a time window of `windowNs` nanoseconds (0 or
// more).
bool photosLinked(const GroupedPhoto& a, const GroupedPhoto& b, std::int64_t windowNs);

struct PhotoGroups {
  // The group of each photo, numbered from 1 in the order of each group's first
  // photo.
  std::vector<std::size_t> groupOf;
  // Whether each photo is the first of its group.
  std::vector<bool> best;
};

// The groups of `photos`, given best first (in report order): each group's best is
// its first photo, and group 1 holds the best photo of all.
PhotoGroups groupPhotos(std::span<const GroupedPhoto> photos, std::int64_t windowNs);

}  // namespace photo_scorer
