// SHA-256 through Windows' Cryptography API: Next Generation (bcrypt).
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <utility>

#include "platform/sha256_digest.h"

namespace photo_scorer {

// Owns both handles, so a start() that fails halfway still releases whatever it had opened.
struct Sha256Digest::Context {
  Context() = default;
  ~Context() {
    // The hash goes before the provider it was created from.
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256Digest::Sha256Digest(std::unique_ptr<Context> context) : context_(std::move(context)) {}
// A moved-from digest holds no context, so add() and finish() must not be called on it.
Sha256Digest::Sha256Digest(Sha256Digest&& other) noexcept = default;
Sha256Digest::~Sha256Digest() = default;

Result<Sha256Digest> Sha256Digest::start() {
  auto context = std::make_unique<Context>();
  // The || stops at the first failure, so no hash is created from a provider that did not open.
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&context->algorithm, BCRYPT_SHA256_ALGORITHM,
                                                  nullptr, 0)) ||
      !BCRYPT_SUCCESS(BCryptCreateHash(context->algorithm, &context->hash, nullptr, 0, nullptr,
                                       0, 0))) {
    return fail("no SHA-256 digest available");
  }
  return Sha256Digest(std::move(context));
}

void Sha256Digest::add(std::span<const std::uint8_t> bytes) {
  // The system takes at most 4 GiB less one byte a call.
  constexpr std::size_t kMostBytes = 1u << 30;
  while (!bytes.empty()) {
    // For 2.5 GiB the pieces are 1 GiB, 1 GiB and 0.5 GiB; none is empty, so the loop ends.
    std::span<const std::uint8_t> piece = bytes.first(std::min(bytes.size(), kMostBytes));
    BCryptHashData(context_->hash, const_cast<PUCHAR>(piece.data()),
                   static_cast<ULONG>(piece.size()), 0);
    bytes = bytes.subspan(piece.size());
  }
}

std::array<std::uint8_t, Sha256Digest::kBytes> Sha256Digest::finish() {
  std::array<std::uint8_t, kBytes> digest{};
  // Ends the hash: the handle takes no more data afterwards, so finish() is called once, after the
  // last add().
  BCryptFinishHash(context_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  return digest;
}

}  // namespace photo_scorer
