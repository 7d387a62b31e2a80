// The SHA-256 that names a model file, through OpenSSL's libcrypto.
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/common.h"
#include "scorer/scorer.h"

namespace photo_scorer {

namespace {

constexpr std::size_t kHashDigits = 16;

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

DigestContext newSha256() {
  DigestContext context(EVP_MD_CTX_new());
  if (context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) context.reset();
  return context;
}

std::string hashDigits(EVP_MD_CTX& context) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
  unsigned int length = 0;
  EVP_DigestFinal_ex(&context, digest.data(), &length);
  std::string hex;
  for (unsigned int i = 0; i < length && hex.size() < kHashDigits; ++i) {
    appendHexDigits(hex, digest[i], 2);
  }
  return hex;
}

}  // namespace

Result<std::string> modelFileHash(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("cannot read '" + path + "': " + std::strerror(errno));
  DigestContext context = newSha256();
  if (!context) {
    close(fd);
    return fail("cannot hash '" + path + "': no SHA-256 digest available");
  }
  // Read in pieces: a model may be hundreds of megabytes.
  std::array<unsigned char, 1 << 16> chunk;
  for (;;) {
    ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int err = errno;
      close(fd);
      return fail("cannot read '" + path + "': " + std::strerror(err));
    }
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(got));
  }
  close(fd);
  return hashDigits(*context);
}

std::string modelBytesHash(std::string_view bytes) {
  DigestContext context = newSha256();
  if (!context) return "";
  EVP_DigestUpdate(context.get(), bytes.data(), bytes.size());
  return hashDigits(*context);
}

}  // namespace photo_scorer
