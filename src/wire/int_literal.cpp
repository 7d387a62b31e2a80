/*
 * Parses an integer literal with an optional sign, a base prefix and underscores between digits
 * into a signed 64-bit value. parseIntLiteral takes off the sign, parseMagnitude reads the rest as
 * an unsigned 64-bit number, and the signed limits are applied last. Malformed text and numbers
 * that do not fit give different errors.
 */
#include <cstdint>
#include <limits>

#include "wire/wire.h"

namespace photo_scorer {

namespace {

char lower(char c) { return static_cast<char>(c | 0x20); }

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  char l = lower(c);
  if (l >= 'a' && l <= 'z') return l - 'a' + 10;
  // Not below any base in use, so the caller's digit >= base test refuses the character.
  return 99;
}

// Underscores may only separate digits; a base prefix counts as a digit, so
// "0x_1F" is fine while "_1", "1_" and "1__2" are not.
bool underscoresSeparateDigits(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  char last = '^';  // '^' start, '0' digit or prefix, '_' underscore, '!' other
  std::size_t i = 0;
  bool hex = false;
  if (text.size() >= 2 && text[0] == '0' &&
      (lower(text[1]) == 'b' || lower(text[1]) == 'o' || lower(text[1]) == 'x')) {
    i = 2;
    last = '0';
    hex = lower(text[1]) == 'x';
  }
  for (; i < text.size(); ++i) {
    char c = text[i];
    if ((c >= '0' && c <= '9') || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
      last = '0';
      continue;
    }
    if (c == '_') {
      if (last != '0') return false;
      last = '_';
      continue;
    }
    if (last == '_') return false;
    last = '!';
  }
  return last != '_';
}

enum class Outcome { kOk, kSyntax, kRange };

// The magnitude of an unsigned literal with its base prefix.
Outcome parseMagnitude(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return Outcome::kSyntax;
  std::string_view digits = text;
  int base = 10;
  if (text[0] == '0') {
    // "0x" alone is too short for a prefix and falls to the octal branch, where 'x' is refused as
    // a digit.
    if (text.size() >= 3 && lower(text[1]) == 'b') {
      base = 2;
      digits.remove_prefix(2);
    } else if (text.size() >= 3 && lower(text[1]) == 'o') {
      base = 8;
      digits.remove_prefix(2);
    } else if (text.size() >= 3 && lower(text[1]) == 'x') {
      base = 16;
      digits.remove_prefix(2);
    } else {
      // A leading zero means octal: "017" is 15 and "08" is a syntax error, while "0" leaves no
      // digits and stays 0.
      base = 8;
      digits.remove_prefix(1);
    }
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  bool sawUnderscore = false;
  value = 0;
  for (char c : digits) {
    if (c == '_') {
      sawUnderscore = true;
      continue;
    }
    int digit = digitValue(c);
    if (digit >= base) return Outcome::kSyntax;
    // Tested before multiplying, so the value cannot wrap: at 1844674407370955161 in base 10 a
    // next digit of 5 just fits and 6 is out of range.
    if (value > (kMax - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) {
      return Outcome::kRange;
    }
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  if (sawUnderscore && !underscoresSeparateDigits(text)) return Outcome::kSyntax;
  return Outcome::kOk;
}

}  // namespace

Result<std::int64_t> parseIntLiteral(std::string_view text) {
  if (text.empty()) return fail(kParseError);
  bool negative = false;
  std::string_view unsignedPart = text;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    unsignedPart.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  switch (parseMagnitude(unsignedPart, magnitude)) {
    case Outcome::kSyntax:
      return fail(kParseError);
    case Outcome::kRange:
      return fail(kValueOutOfRange);
    case Outcome::kOk:
      break;
  }
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  if (negative) {
    if (magnitude > kLimit) return fail(kValueOutOfRange);
    // Negating while unsigned lets a magnitude of 2^63 become the lowest int64, which a signed
    // negation could not reach without overflow.
    return static_cast<std::int64_t>(0 - magnitude);
  }
  if (magnitude >= kLimit) return fail(kValueOutOfRange);
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace photo_scorer
