// One growable byte buffer that always has a number of readable zero bytes, its
// padding, after its contents, so that a reader that looks past the end of its
// input (such as a vectorised parser) can run on the bytes in place.
// Buffers of a megabyte and more are mappings of their own, which grow by
// remapping pages rather than copying them, so growing never needs twice the
// memory. The mappings of buffers gone are kept, up to 64 MiB in all, for the
// next ones: their pages are in memory already. Safe for one buffer per thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace photo_scorer {

class PaddedBuffer {
 public:
  // The most padding a buffer can keep.
  static constexpr std::size_t kMaxPadding = 4096;

  // An empty buffer whose contents will be followed by `padding` bytes, at most
  // kMaxPadding.
  explicit PaddedBuffer(std::size_t padding) : padding_(padding) {}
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
  std::size_t padding_;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  // The length of the mapping that holds the buffer; 0 when it comes from malloc.
  std::size_t mappedLength_ = 0;
};

}  // namespace photo_scorer
