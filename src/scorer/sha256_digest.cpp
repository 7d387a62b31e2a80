// SHA-256 through OpenSSL's libcrypto.
#include <openssl/evp.h>

#include <utility>

#include "scorer/scorer.h"

namespace photo_scorer {

// Defined only here, so that the class can hold a pointer to it without its header needing
// OpenSSL.
struct Sha256Digest::Context {
  EVP_MD_CTX* evp;
};

Result<Sha256Digest> Sha256Digest::start() {
  EVP_MD_CTX* evp = EVP_MD_CTX_new();
  if (evp == nullptr || EVP_DigestInit_ex(evp, EVP_sha256(), nullptr) != 1) {
    // Freeing null does nothing, so this one path serves both a failed allocation and a failed
    // start.
    EVP_MD_CTX_free(evp);
    return fail("no SHA-256 digest available");
  }
  return Sha256Digest(new Context{evp});
}

// The source is left with null, which its destructor checks, so the context is freed once.
Sha256Digest::Sha256Digest(Sha256Digest&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)) {}

Sha256Digest::~Sha256Digest() {
  if (context_ == nullptr) return;
  EVP_MD_CTX_free(context_->evp);
  delete context_;
}

void Sha256Digest::add(std::span<const std::uint8_t> bytes) {
  EVP_DigestUpdate(context_->evp, bytes.data(), bytes.size());
}

std::array<std::uint8_t, Sha256Digest::kBytes> Sha256Digest::finish() {
  std::array<std::uint8_t, kBytes> digest{};
  unsigned int length = 0;
  // This ends the digest: more input needs a new one from start().
  EVP_DigestFinal_ex(context_->evp, digest.data(), &length);
  return digest;
}

}  // namespace photo_scorer
