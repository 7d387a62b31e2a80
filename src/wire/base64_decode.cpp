#include <array>

#include "wire/base64_blocks.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

constexpr std::uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotInAlphabet);
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::uint8_t value = 0; value < 64; ++value) {
    table[static_cast<std::uint8_t>(kAlphabet[value])] = value;
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecodeTable = makeDecodeTable();

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

class Decoder {
 public:
  Decoder(std::string_view text, std::uint8_t* out) : text_(text), out_(out) {}

  // Decodes the whole text; returns the number of bytes written, or -1 when the
  // text is not valid.
  std::ptrdiff_t run(std::size_t outCapacity) {
    for (;;) {
      const std::size_t consumed = decodeBase64Blocks(text_.data() + pos_, text_.size() - pos_,
                                                      out_ + written_, outCapacity - written_);
      pos_ += consumed;
      written_ += consumed / 4 * 3;
      decodePlainGroups();
      switch (decodeGroup()) {
        case Group::kFull:
          break;
        case Group::kLast:
          return static_cast<std::ptrdiff_t>(written_);
        case Group::kInvalid:
          return -1;
      }
    }
  }

 private:
  enum class Group { kFull, kLast, kInvalid };

  // The scalar fast path: groups of four alphabet characters.
  void decodePlainGroups() {
    while (text_.size() - pos_ >= 4) {
      const std::uint32_t a = value(pos_), b = value(pos_ + 1), c = value(pos_ + 2),
                          d = value(pos_ + 3);
      // Values are below 64; only the not-in-alphabet mark has the top bits.
      if (((a | b | c | d) & 0xC0) != 0) return;
      store((a << 18) | (b << 12) | (c << 6) | d, 3);
      pos_ += 4;
    }
  }

  // One group of four characters with line breaks skipped, at the general pace:
  // it handles the end of the text, the padding and every invalid character.
  Group decodeGroup() {
    std::uint32_t bits = 0;
    for (int count = 0; count < 4; ++count) {
      skipLineBreaks();
      if (pos_ == text_.size()) return count == 0 ? Group::kLast : Group::kInvalid;
      const char c = text_[pos_++];
      const std::uint8_t v = kDecodeTable[static_cast<std::uint8_t>(c)];
      if (v != kNotInAlphabet) {
        bits = (bits << 6) | v;
        continue;
      }
      // Padding may only fill the last one or two places of the last group.
      if (c != '=' || count < 2) return Group::kInvalid;
      if (count == 2) {
        skipLineBreaks();
        if (pos_ == text_.size() || text_[pos_] != '=') return Group::kInvalid;
        ++pos_;
      }
      skipLineBreaks();
      if (pos_ != text_.size()) return Group::kInvalid;
      // Leftover bits below the last whole byte are dropped, even when not zero.
      bits <<= 6 * (4 - count);
      store(bits, count - 1);
      return Group::kLast;
    }
    store(bits, 3);
    return Group::kFull;
  }

  std::uint32_t value(std::size_t at) const {
    return kDecodeTable[static_cast<std::uint8_t>(text_[at])];
  }

  void skipLineBreaks() {
    while (pos_ < text_.size() && isLineBreak(text_[pos_])) ++pos_;
  }

  void store(std::uint32_t bits, int byteCount) {
    for (int i = 0; i < byteCount; ++i) {
      out_[written_++] = static_cast<std::uint8_t>(bits >> (16 - 8 * i));
    }
  }

  std::string_view text_;
  std::uint8_t* out_;
  std::size_t pos_ = 0;
  std::size_t written_ = 0;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
  // Line breaks only shorten the output, so this bound is never exceeded.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
  const std::ptrdiff_t written = Decoder(text, bytes.data()).run(bytes.size());
  if (written < 0) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(written));
  return bytes;
}

}  // namespace photo_scorer
