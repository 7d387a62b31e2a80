#include "shell/padded_buffer.h"

#include <simdjson.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t kPadding = simdjson::SIMDJSON_PADDING;
constexpr std::size_t kFirstCapacity = 64 * 1024;

// Stands in for the buffer of an empty body, padding included.
constexpr char kEmptyPadded[kPadding] = {};

// Bodies of many megabytes are written once from end to end: huge pages cut the
// page faults of filling them by a factor of 512 where the system offers them.
void adviseHugePages(char* data, std::size_t size) {
  constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
  auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

PaddedBuffer::PaddedBuffer(PaddedBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PaddedBuffer& PaddedBuffer::operator=(PaddedBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

PaddedBuffer::~PaddedBuffer() { std::free(data_); }

bool PaddedBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_ && data_ != nullptr) return true;
  if (capacity > SIZE_MAX - kPadding) return false;
  void* grown = std::realloc(data_, capacity + kPadding);
  if (grown == nullptr) return false;
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
  adviseHugePages(data_, capacity_ + kPadding);
  // Only the padding is cleared: touching the whole capacity would commit memory
  // for a body that may never arrive.
  std::memset(data_ + size_, 0, kPadding);
  return true;
}

bool PaddedBuffer::append(const void* bytes, std::size_t size) {
  if (size > capacity_ - size_ || data_ == nullptr) {
    if (size > SIZE_MAX - kPadding - size_) return false;
    std::size_t wanted = std::max({size_ + size, capacity_ * 2, kFirstCapacity});
    if (!reserve(wanted) && !reserve(size_ + size)) return false;
  }
  std::memcpy(data_ + size_, bytes, size);
  size_ += size;
  std::memset(data_ + size_, 0, kPadding);
  return true;
}

std::string_view PaddedBuffer::view() const {
  if (data_ == nullptr) return std::string_view(kEmptyPadded, 0);
  return std::string_view(data_, size_);
}
