// One growable byte buffer that always has simdjson::SIMDJSON_PADDING readable
// bytes after its contents, so the JSON reader can run on the bytes in place.
// Buffers of a megabyte and more are mappings of their own, which grow by
// remapping pages rather than copying them, so growing never needs twice the
// memory.
#pragma once

#include <cstddef>
#include <string_view>

class PaddedBuffer {
 public:
  PaddedBuffer() = default;
  PaddedBuffer(PaddedBuffer&& other) noexcept;
  PaddedBuffer& operator=(PaddedBuffer&& other) noexcept;
  PaddedBuffer(const PaddedBuffer&) = delete;
  PaddedBuffer& operator=(const PaddedBuffer&) = delete;
  ~PaddedBuffer();

  // Makes room for `capacity` bytes of contents; false when memory is short.
  bool reserve(std::size_t capacity);
  // False, with the contents unchanged, when memory is short.
  bool append(const void* bytes, std::size_t size);

  // The contents; the padding after them is readable even when empty.
  std::string_view view() const;
  std::size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  // The length of the mapping that holds the buffer; 0 when it comes from malloc.
  std::size_t mappedLength_ = 0;
};
