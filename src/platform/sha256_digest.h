// A SHA-256 digest fed a piece at a time (model files and photos are hashed this
// way), from the system's cryptography library. Each object is used by one thread
// at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/common.h"

namespace photo_scorer {

class Sha256Digest {
 public:
  static constexpr std::size_t kBytes = 32;

  // A digest of no bytes yet; "no SHA-256 digest available" when the library has none.
  static Result<Sha256Digest> start();
  ~Sha256Digest();
  Sha256Digest(Sha256Digest&& other) noexcept;
  Sha256Digest& operator=(Sha256Digest&&) = delete;
  Sha256Digest(const Sha256Digest&) = delete;
  Sha256Digest& operator=(const Sha256Digest&) = delete;

  void add(std::span<const std::uint8_t> bytes);
  // The digest of every byte added; called once, after which nothing is added.
  std::array<std::uint8_t, kBytes> finish();

 private:
  struct Context;
  explicit Sha256Digest(std::unique_ptr<Context> context);
  std::unique_ptr<Context> context_;
};

}  // namespace photo_scorer
