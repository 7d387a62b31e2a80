#include "wire/float_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace photo_scorer {

namespace {

// The shortest round-trip digits of a finite non-zero float, as std::to_chars
// gives them in scientific form: "d[.ddd]e±XX".
struct ShortestDigits {
  std::string digits;  // without sign or decimal point, no leading zero
  int exponent;        // value = d1.d2d3... * 10^exponent
};

ShortestDigits shortestDigits(float magnitude) {
  char buffer[32];
  const char* end =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
  const std::string_view text(buffer, end - buffer);
  const std::size_t e = text.find('e');
  ShortestDigits result;
  for (char c : text.substr(0, e)) {
    if (c != '.') result.digits.push_back(c);
  }
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  result.exponent);
  return result;
}

void appendPlain(std::string& out, const ShortestDigits& value) {
  const int digitCount = static_cast<int>(value.digits.size());
  if (value.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-value.exponent - 1), '0');
    out += value.digits;
  } else if (value.exponent + 1 >= digitCount) {
    out += value.digits;
    out.append(static_cast<std::size_t>(value.exponent + 1 - digitCount), '0');
  } else {
    out.append(value.digits, 0, value.exponent + 1);
    out.push_back('.');
    out.append(value.digits, value.exponent + 1);
  }
}

void appendExponent(std::string& out, const ShortestDigits& value) {
  out.push_back(value.digits[0]);
  if (value.digits.size() > 1) {
    out.push_back('.');
    out.append(value.digits, 1);
  }
  out.push_back('e');
  out.push_back(value.exponent < 0 ? '-' : '+');
  const int magnitude = std::abs(value.exponent);
  // Negative exponents carry no leading zero; positive ones keep two digits.
  if (value.exponent >= 0 && magnitude < 10) out.push_back('0');
  out += std::to_string(magnitude);
}

}  // namespace

void appendFloat32(std::string& out, float value) {
  // A non-finite value has no JSON form; callers never pass one, and a failed
  // score is written as 0 anyway.
  if (!std::isfinite(value)) value = 0;
  if (std::signbit(value)) out.push_back('-');
  const float magnitude = std::fabs(value);
  if (magnitude == 0) {
    out.push_back('0');
    return;
  }
  const ShortestDigits digits = shortestDigits(magnitude);
  // The bounds are compared as float32, so 0.000001f itself stays plain.
  if (magnitude < 1e-6f || magnitude >= 1e21f) {
    appendExponent(out, digits);
  } else {
    appendPlain(out, digits);
  }
}

}  // namespace photo_scorer
