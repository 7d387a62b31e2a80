// SHA-256 through OpenSSL's libcrypto.
#include <openssl/evp.h>

#include <utility>

#include "platform/sha256_digest.h"

namespace photo_scorer {

// Owns the OpenSSL context. Copying is deleted because two copies would free the same one;
// EVP_MD_CTX_free accepts null, so a failed allocation needs no special case.
struct Sha256Digest::Context {
  explicit Context(EVP_MD_CTX* context) : evp(context) {}
  ~Context() { EVP_MD_CTX_free(evp); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  EVP_MD_CTX* evp;
};

Sha256Digest::Sha256Digest(std::unique_ptr<Context> context) : context_(std::move(context)) {}
// Defaulted here, where Context is complete, as destroying a unique_ptr requires. A moved-from
// digest holds null and must not be fed or finished.
Sha256Digest::Sha256Digest(Sha256Digest&& other) noexcept = default;
Sha256Digest::~Sha256Digest() = default;

Result<Sha256Digest> Sha256Digest::start() {
  auto context = std::make_unique<Context>(EVP_MD_CTX_new());
  // The null test comes first, so EVP_DigestInit_ex gets a real context; on failure the unique_ptr
  // frees it.
  if (context->evp == nullptr || EVP_DigestInit_ex(context->evp, EVP_sha256(), nullptr) != 1) {
    return fail("no SHA-256 digest available");
  }
  return Sha256Digest(std::move(context));
}

void Sha256Digest::add(std::span<const std::uint8_t> bytes) {
  EVP_DigestUpdate(context_->evp, bytes.data(), bytes.size());
}

std::array<std::uint8_t, Sha256Digest::kBytes> Sha256Digest::finish() {
  std::array<std::uint8_t, kBytes> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->evp, digest.data(), &length);
  return digest;
}

}  // namespace photo_scorer
