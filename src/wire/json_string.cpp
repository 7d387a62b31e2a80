#include "wire/json_string.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "common/common.h"

namespace photo_scorer {

namespace {

// The value of the four hexadecimal digits at `raw[pos]`, if there are four.
std::optional<char32_t> hexCodeUnit(std::string_view raw, std::size_t pos) {
  if (raw.size() - pos < 4) return std::nullopt;
  char32_t unit = 0;
  for (std::size_t i = pos; i < pos + 4; ++i) {
    const int digit = hexDigitValue(raw[i]);
    if (digit < 0) return std::nullopt;
    unit = (unit << 4) | static_cast<char32_t>(digit);
  }
  return unit;
}

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// What the two-character escape of `letter` stands for.
std::optional<char> shortEscape(char letter) {
  switch (letter) {
    case '"':
    case '\\':
    case '/':
      return letter;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return std::nullopt;
  }
}

// Decodes the escape at `raw[pos]` (a backslash) and returns the position after
// it, or nothing when it is malformed.
std::optional<std::size_t> decodeEscape(std::string_view raw, std::size_t pos, std::string& out) {
  if (pos + 1 >= raw.size()) return std::nullopt;
  if (raw[pos + 1] != 'u') {
    const std::optional<char> character = shortEscape(raw[pos + 1]);
    if (!character) return std::nullopt;
    out.push_back(*character);
    return pos + 2;
  }
  const std::optional<char32_t> unit = hexCodeUnit(raw, pos + 2);
  if (!unit) return std::nullopt;
  std::size_t next = pos + 6;
  char32_t codePoint = *unit;
  if (isHighSurrogate(codePoint) || isLowSurrogate(codePoint)) {
    // Only a high surrogate directly followed by an escaped low one makes a
    // character; the unit that follows an unpaired one is decoded on its own.
    std::optional<char32_t> low;
    if (isHighSurrogate(codePoint) && raw.substr(next, 2) == "\\u") {
      low = hexCodeUnit(raw, next + 2);
    }
    if (low && isLowSurrogate(*low)) {
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (*low - 0xDC00);
      next += 6;
    } else {
      codePoint = kReplacementCharacter;
    }
  }
  appendUtf8(out, codePoint);
  return next;
}

// The end of the run that starts at `raw[pos]` and holds neither a backslash nor
// a byte outside ASCII: text that stands for itself.
std::size_t plainRunEnd(std::string_view raw, std::size_t pos) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  constexpr std::uint64_t kBackslashes = kOnes * '\\';
  while (raw.size() - pos >= 8) {
    std::uint64_t word;
    std::memcpy(&word, raw.data() + pos, 8);
    // A backslash in `word` is a zero byte in `x`, which the borrow reveals.
    const std::uint64_t x = word ^ kBackslashes;
    if ((((x - kOnes) & ~x) | word) & kHighBits) break;
    pos += 8;
  }
  while (pos < raw.size() && raw[pos] != '\\' && static_cast<std::uint8_t>(raw[pos]) < 0x80) {
    ++pos;
  }
  return pos;
}

}  // namespace

const char* findClosingQuote(const char* text, const char* end) {
  for (const char* from = text; from < end;) {
    const auto* quote = static_cast<const char*>(std::memchr(from, '"', end - from));
    if (quote == nullptr) return nullptr;
    // The mark is escaped when an odd number of backslashes comes right before it.
    const char* backslashes = quote;
    while (backslashes > text && backslashes[-1] == '\\') --backslashes;
    if ((quote - backslashes) % 2 == 0) return quote;
    from = quote + 1;
  }
  return nullptr;
}

bool hasNoEscape(std::string_view raw) {
  return std::memchr(raw.data(), '\\', raw.size()) == nullptr;
}

bool escapesAreWellFormed(std::string_view text) {
  std::string discarded;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto* backslash =
        static_cast<const char*>(std::memchr(text.data() + pos, '\\', text.size() - pos));
    if (backslash == nullptr) return true;
    discarded.clear();
    const std::optional<std::size_t> next =
        decodeEscape(text, static_cast<std::size_t>(backslash - text.data()), discarded);
    if (!next) return false;
    pos = *next;
  }
  return true;
}

bool decodeJsonString(std::string_view raw, std::string& out) {
  // Escapes only shorten the text; only malformed bytes can lengthen it.
  out.reserve(out.size() + raw.size());
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const std::size_t plainEnd = plainRunEnd(raw, pos);
    out.append(raw, pos, plainEnd - pos);
    pos = plainEnd;
    if (pos == raw.size()) break;
    if (raw[pos] == '\\') {
      const std::optional<std::size_t> next = decodeEscape(raw, pos, out);
      if (!next) return false;
      pos = *next;
    } else if (const std::size_t length = utf8SequenceLength(raw, pos); length != 0) {
      out.append(raw, pos, length);
      pos += length;
    } else {
      appendUtf8(out, kReplacementCharacter);
      ++pos;
    }
  }
  return true;
}

}  // namespace photo_scorer
