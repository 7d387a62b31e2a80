/*
 * Builds the random tail of a temporary file's name and the wording for an oversized sidecar.
 */
#include "platform/sidecar_file_parts.h"

#include <random>

#include "common/common.h"

namespace photo_scorer {

std::string temporaryNameSuffix() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr int kRandomLength = 12;
  std::random_device device;
  // The array's 63 bytes include the closing NUL, so the indexes run from 0 to 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string suffix = ".photo-scorer-";
  for (int i = 0; i < kRandomLength; ++i) suffix.push_back(kLetters[pick(device)]);
  return suffix;
}

std::string sizeLimitText() {
  // Shifting by 20 divides by 1,048,576, dropping any remainder.
  return "larger than " + std::to_string(kMaxSidecarBytes >> 20) + " MiB";
}

}  // namespace photo_scorer
