// The one loop behind every escaper of the project (texts quoted for messages,
// control characters made visible, JSON strings, HTML texts): a text is read as
// runs of ASCII bytes, UTF-8 characters and stray bytes, and the escapers differ
// only in their rules for each. The loop is a template over the rules, so that
// each escaper gets a copy compiled for its own table: the JSON writer's speed
// depends on it.
// Pure: any thread may call it.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/hex_digits.h"
#include "common/utf8_sequence.h"

namespace photo_scorer {

// How each ASCII byte is written: as itself, or as an escape of its own of at most
// kMaxLength bytes. Built at compile time.
class AsciiEscapes {
 public:
  static constexpr std::size_t kMaxLength = 7;

  // `byte` written as `escape`.
  constexpr void set(unsigned char byte, std::string_view escape) {
    for (std::size_t i = 0; i < escape.size(); ++i) texts_[byte][i] = escape[i];
    lengths_[byte] = static_cast<std::uint8_t>(escape.size());
  }

  // `byte` written as `prefix` and then its value in `digits` lowercase hex digits.
  constexpr void setNumeric(unsigned char byte, std::string_view prefix, int digits) {
    std::array<char, kMaxLength> escape{};
    std::size_t length = 0;
    for (char c : prefix) escape[length++] = c;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
      escape[length++] = hexDigit((byte >> shift) & 0xF);
    }
    set(byte, std::string_view(escape.data(), length));
  }

  // The escape of `byte`, an ASCII byte; empty when it stands for itself.
  constexpr std::string_view escapeOf(unsigned char byte) const {
    return {texts_[byte].data(), lengths_[byte]};
  }

  // The end of the run from `pos` on of ASCII bytes that stand for themselves.
  constexpr std::size_t plainRunEnd(std::string_view text, std::size_t pos) const {
    while (pos < text.size()) {
      const auto byte = static_cast<unsigned char>(text[pos]);
      if (byte >= 0x80 || lengths_[byte] != 0) break;
      ++pos;
    }
    return pos;
  }

 private:
  std::array<std::uint8_t, 0x80> lengths_{};
  std::array<std::array<char, kMaxLength>, 0x80> texts_{};
};

// Appends `prefix` and the `digits` lowest hex digits of `value`, lowercase: the
// numeric escapes of the rules below.
inline void appendHexEscape(std::string& out, std::string_view prefix, std::uint32_t value,
                            int digits) {
  out += prefix;
  appendHexDigits(out, value, digits);
}

// The rules of one escaper: the escapes of the ASCII bytes, and how it writes a
// stray byte (one that starts no well-formed UTF-8 sequence) and a character from
// U+0080 on (given as its well-formed sequence).
template <typename Rules>
concept EscapingRules = requires(std::string& out, unsigned char byte, std::string_view sequence) {
  { Rules::kAscii } -> std::convertible_to<const AsciiEscapes&>;
  Rules::appendStrayByte(out, byte);
  Rules::appendCharacter(out, sequence);
};

// Appends `text` escaped by `Rules`.
template <EscapingRules Rules>
void appendEscaped(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      // Most texts are plain ASCII throughout: they go in one append per run.
      const std::size_t runEnd = Rules::kAscii.plainRunEnd(text, pos);
      if (runEnd == pos) {
        out += Rules::kAscii.escapeOf(byte);
        ++pos;
      } else {
        out.append(text, pos, runEnd - pos);
        pos = runEnd;
      }
      continue;
    }
    const std::size_t length = utf8SequenceLength(text, pos);
    if (length == 0) {
      Rules::appendStrayByte(out, byte);
      ++pos;
      continue;
    }
    Rules::appendCharacter(out, text.substr(pos, length));
    pos += length;
  }
}

// `text` escaped by `Rules`, in a string of its own: most texts need no escape, so
// their size is reserved at once.
template <EscapingRules Rules>
std::string escapedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped<Rules>(out, text);
  return out;
}

}  // namespace photo_scorer
