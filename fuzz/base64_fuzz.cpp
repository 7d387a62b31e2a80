// Base64 decoding of any text: the vector fast path held to its contract, and
// every accepted text decoding again to the same bytes once encoded afresh.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/wire.h"
#include "wire/wire_harness.h"

namespace photo_scorer {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool allInAlphabet(std::string_view text) {
  return text.find_first_not_of(kAlphabet) == std::string_view::npos;
}

// The consumed characters are whole blocks of the alphabet, decoded right, and
// the block after them could not be taken.
void checkBlocks(std::string_view text, std::size_t outCapacity) {
  std::vector<std::uint8_t> out(outCapacity);
  const std::size_t consumed = decodeBase64Blocks(text.data(), text.size(), out.data(), outCapacity);
  if (consumed % 32 != 0 || consumed > text.size() || consumed / 4 * 3 > outCapacity) std::abort();
  if (!allInAlphabet(text.substr(0, consumed))) std::abort();
  for (std::size_t i = 0; i < consumed; i += 4) {
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) group = group << 6 | kAlphabet.find(text[i + j]);
    for (std::size_t j = 0; j < 3; ++j) {
      if (out[i / 4 * 3 + j] != static_cast<std::uint8_t>(group >> (16 - 8 * j))) std::abort();
    }
  }
  const bool nextFits = consumed + 32 <= text.size() && consumed / 4 * 3 + 32 <= outCapacity;
  if (__builtin_cpu_supports("avx2") && nextFits && allInAlphabet(text.substr(consumed, 32))) {
    std::abort();
  }
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t room = size / 4 * 3;
  checkBlocks(text, room);
  // Less room than the text needs, as at the end of a buffer.
  if (size > 0) checkBlocks(text, room - std::min<std::size_t>(room, data[0] % 48));

  const std::optional<std::vector<std::uint8_t>> decoded = decodeBase64(text);
  if (!decoded) return 0;
  std::string again;
  appendBase64(again, *decoded);
  if (decodeBase64(again) != decoded) std::abort();
  return 0;
}

}  // namespace photo_scorer

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return photo_scorer::fuzzOneInput(data, size);
}
