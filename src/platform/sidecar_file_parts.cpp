/*
 * Makes random endings for temporary names and reads a sidecar through the caller's callback,
 * holding the size limit against the bytes that arrive, not the size expected.
 */
#include "platform/sidecar_file_parts.h"

#include <algorithm>
#include <random>

#include "common/common.h"

namespace photo_scorer {

std::string temporaryNameSuffix() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr int kRandomLength = 12;
  std::random_device device;
  // sizeof counts the closing NUL, so 63 - 2 = 61 is the last character's index.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string suffix = ".photo-scorer-";
  for (int i = 0; i < kRandomLength; ++i) suffix.push_back(kLetters[pick(device)]);
  return suffix;
}

std::string sizeLimitText() {
  return "larger than " + std::to_string(kMaxSidecarBytes >> 20) + " MiB";
}

Result<std::string> readBounded(std::size_t expected, const ReadSome& readSome) {
  // With the spare byte, an expected 10 bytes fill 10 of 11, and the next read finds the end
  // without growing the buffer.
  std::string text(std::min<std::size_t>(expected, kMaxSidecarBytes) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) {
      // Only a file over the limit can fill kMaxSidecarBytes + 1 bytes.
      if (text.size() > kMaxSidecarBytes) return fail(sizeLimitText());
      text.resize(std::min<std::size_t>(text.size() * 2, kMaxSidecarBytes + 1));
    }
    Result<std::size_t> got = readSome(text.data() + filled, text.size() - filled);
    if (!got) return fail("cannot read: " + got.error().message());
    if (*got == 0) break;
    filled += *got;
  }
  text.resize(filled);
  return text;
}

}  // namespace photo_scorer
