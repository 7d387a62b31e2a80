#include "http/padded_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace photo_scorer {

namespace {

constexpr std::size_t kFirstCapacity = 64 * 1024;
// From this size on a buffer is a mapping of its own.
constexpr std::size_t kMappedFrom = 1024 * 1024;
constexpr std::size_t kPageSize = 4096;

// Stands in for the buffer of an empty body, padding included.
constexpr char kEmptyPadded[PaddedBuffer::kMaxPadding] = {};

// The mappings of bodies already read, kept for the next ones: their pages are
// in memory already, and filling fresh pages costs more than reading the body.
// At most kSpareBytes are kept, so a burst of large bodies is given back.
class SpareMappings {
 public:
  static constexpr std::size_t kSpareBytes = 64u << 20;

  // A kept mapping of at least `length` bytes, else the largest kept one (to be
  // grown); {nullptr, 0} when none is kept.
  std::pair<char*, std::size_t> take(std::size_t length) {
    std::lock_guard lock(mutex_);
    if (mappings_.empty()) return {nullptr, 0};
    auto chosen = std::find_if(mappings_.begin(), mappings_.end(),
                               [&](const auto& mapping) { return mapping.second >= length; });
    if (chosen == mappings_.end()) {
      chosen = std::max_element(mappings_.begin(), mappings_.end(),
                                [](const auto& a, const auto& b) { return a.second < b.second; });
    }
    std::pair<char*, std::size_t> taken = *chosen;
    mappings_.erase(chosen);
    bytes_ -= taken.second;
    return taken;
  }

  // False, keeping nothing, when the mapping would take the kept bytes past the limit.
  bool keep(char* mapping, std::size_t length) {
    std::lock_guard lock(mutex_);
    if (length > kSpareBytes - bytes_) return false;
    mappings_.emplace_back(mapping, length);
    bytes_ += length;
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<char*, std::size_t>> mappings_;
  std::size_t bytes_ = 0;
};

SpareMappings& spareMappings() {
  static SpareMappings* const spares = new SpareMappings();  // used until the process ends
  return *spares;
}

// A mapping of at least `length` bytes, a kept one where there is one; `length`
// becomes its length. Null when memory is short.
void* takeMapping(std::size_t& length) {
  auto [spare, spareLength] = spareMappings().take(length);
  if (spare == nullptr) return mapPages(length);
  if (spareLength >= length) {
    length = spareLength;
    return spare;
  }
  void* grown = remapPages(spare, spareLength, length);
  if (grown == nullptr) unmapPages(spare, spareLength);
  return grown;
}

void release(char* data, std::size_t mappedLength) {
  if (mappedLength != 0) {
    if (!spareMappings().keep(data, mappedLength)) unmapPages(data, mappedLength);
  } else {
    std::free(data);
  }
}

}  // namespace

PaddedBuffer::PaddedBuffer(PaddedBuffer&& other) noexcept
    : padding_(other.padding_),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mappedLength_(std::exchange(other.mappedLength_, 0)) {}

PaddedBuffer& PaddedBuffer::operator=(PaddedBuffer&& other) noexcept {
  if (this != &other) {
    release(data_, mappedLength_);
    padding_ = other.padding_;
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    mappedLength_ = std::exchange(other.mappedLength_, 0);
  }
  return *this;
}

PaddedBuffer::~PaddedBuffer() { release(data_, mappedLength_); }

bool PaddedBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_ && data_ != nullptr) return true;
  if (capacity > SIZE_MAX - padding_ - kPageSize) return false;
  std::size_t length = capacity + padding_;
  if (length < kMappedFrom) {
    void* grown = std::realloc(data_, length);
    if (grown == nullptr) return false;
    data_ = static_cast<char*>(grown);
  } else {
    // A mapping grows by moving its pages, never by copying them, so growing
    // never needs twice the memory.
    length = (length + kPageSize - 1) & ~(kPageSize - 1);
    void* mapping =
        mappedLength_ != 0 ? remapPages(data_, mappedLength_, length) : takeMapping(length);
    if (mapping == nullptr) return false;
    if (mappedLength_ == 0) {
      if (data_ != nullptr) std::memcpy(mapping, data_, size_);
      std::free(data_);
    }
    data_ = static_cast<char*>(mapping);
    mappedLength_ = length;
    capacity = length - padding_;
    // Bodies of many megabytes are written once from end to end: huge pages cut
    // the page faults of filling them by a factor of 512.
    adviseHugePages(data_, mappedLength_);
  }
  capacity_ = capacity;
  // Only the padding is cleared: touching the whole capacity would commit memory
  // for a body that may never arrive.
  std::memset(data_ + size_, 0, padding_);
  return true;
}

bool PaddedBuffer::append(const void* bytes, std::size_t size) {
  if (size > capacity_ - size_ || data_ == nullptr) {
    if (size > SIZE_MAX - padding_ - size_) return false;
    std::size_t wanted = std::max({size_ + size, capacity_ * 2, kFirstCapacity});
    if (!reserve(wanted) && !reserve(size_ + size)) return false;
  }
  std::memcpy(data_ + size_, bytes, size);
  size_ += size;
  std::memset(data_ + size_, 0, padding_);
  return true;
}

std::string_view PaddedBuffer::view() const {
  if (data_ == nullptr) return std::string_view(kEmptyPadded, 0);
  return std::string_view(data_, size_);
}

}  // namespace photo_scorer
