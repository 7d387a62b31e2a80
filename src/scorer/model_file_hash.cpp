// The SHA-256 that names a model file.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "common/common.h"
#include "platform/platform.h"
#include "scorer/scorer.h"

namespace photo_scorer {

namespace {

constexpr std::size_t kHashDigits = 16;

// Two digits come from each byte, so the loop stops after the digest's first 8 bytes. It finishes
// the digest, so all data must have been added before.
std::string hashDigits(Sha256Digest& digest) {
  std::string hex;
  for (std::uint8_t byte : digest.finish()) {
    if (hex.size() >= kHashDigits) break;
    appendHexDigits(hex, byte, 2);
  }
  return hex;
}

}  // namespace

Result<std::string> modelFileHash(const std::string& path) {
  int fd = openForReading(path);
  if (fd < 0) return fail("cannot read '" + path + "': " + std::strerror(errno));
  // From here on, each way out has to close fd.
  auto digest = Sha256Digest::start();
  if (!digest) {
    close(fd);
    return fail("cannot hash '" + path + "': " + digest.error().message());
  }
  // Read in pieces: a model may be hundreds of megabytes.
  std::array<std::uint8_t, 1 << 16> chunk;
  for (;;) {
    ssize_t got = read(fd, chunk.data(), chunk.size());
    // A signal interrupted the read before any data arrived; reading again loses nothing.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // close may overwrite errno, so the read's error is kept first.
      int err = errno;
      close(fd);
      return fail("cannot read '" + path + "': " + std::strerror(err));
    }
    if (got == 0) break;
    digest->add(std::span(chunk.data(), static_cast<std::size_t>(got)));
  }
  close(fd);
  return hashDigits(*digest);
}

// Gives the same digits as modelFileHash for the same bytes, but reports a digest that cannot
// start as an empty string.
std::string modelBytesHash(std::string_view bytes) {
  auto digest = Sha256Digest::start();
  if (!digest) return "";
  digest->add(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return hashDigits(*digest);
}

}  // namespace photo_scorer
