#include "http/padded_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace photo_scorer {

namespace {

constexpr std::size_t kFirstCapacity = 64 * 1024;
// From this size on a buffer is a mapping of its own.
constexpr std::size_t kMappedFrom = 1024 * 1024;
constexpr std::size_t kPageSize = 4096;

// Stands in for the buffer of an empty body, padding included.
constexpr char kEmptyPadded[PaddedBuffer::kMaxPadding] = {};

// Bodies of many megabytes are written once from end to end: huge pages cut the
// page faults of filling them by a factor of 512 where the system offers them.
// The advice covers the whole mapping: advice on a part would split it in two,
// and the system cannot remap a split mapping, so growing it would copy.
void adviseHugePages(void* mapping, std::size_t length) { madvise(mapping, length, MADV_HUGEPAGE); }

void release(char* data, std::size_t mappedLength) {
  if (mappedLength != 0) {
    munmap(data, mappedLength);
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
    void* mapping = mappedLength_ != 0 ? mremap(data_, mappedLength_, length, MREMAP_MAYMOVE)
                                       : mmap(nullptr, length, PROT_READ | PROT_WRITE,
                                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return false;
    if (mappedLength_ == 0) {
      if (data_ != nullptr) std::memcpy(mapping, data_, size_);
      std::free(data_);
    }
    data_ = static_cast<char*>(mapping);
    mappedLength_ = length;
    capacity = length - padding_;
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
