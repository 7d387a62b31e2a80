#include "cache/stored_value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace photo_scorer {

namespace {

std::string shortestDecimal(double value) {
  char buffer[64];
  std::to_chars_result scientific =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, scientific.ptr - buffer);
  std::size_t e = text.find('e');
  if (e == std::string_view::npos) return std::string(text);  // inf or nan
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  if (exponent < -4 || exponent >= 6) return std::string(text);
  std::to_chars_result fixed =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, fixed.ptr - buffer);
}

// The column as decimal text; nothing for NULL.
std::optional<std::string> columnText(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
      return std::nullopt;
    case SQLITE_INTEGER:
      return std::to_string(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
      return shortestDecimal(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
      // In UTF-8 whatever the file's text encoding; the length is read after the
      // text, as that is when SQLite has settled the encoding.
      const unsigned char* text = sqlite3_column_text(statement, column);
      int length = sqlite3_column_bytes(statement, column);
      return std::string(reinterpret_cast<const char*>(text), length);
    }
    default: {
      const void* bytes = sqlite3_column_blob(statement, column);
      int length = sqlite3_column_bytes(statement, column);
      return std::string(static_cast<const char*>(bytes), length);
    }
  }
}

// A leading "+" is accepted like a "-", which from_chars alone would refuse.
std::string_view withoutPlus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') {
    text.remove_prefix(1);
  }
  return text;
}

std::optional<float> parseFloat32(std::string_view text) {
  std::string_view digits = withoutPlus(text);
  const char* end = digits.data() + digits.size();
  float value = 0;
  std::from_chars_result parsed = std::from_chars(digits.data(), end, value);
  if (parsed.ptr != end) return std::nullopt;
  if (parsed.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value unset on range errors; strtof gives the nearest
    // float, which is zero on underflow (a usable value) and infinite on overflow.
    value = std::strtof(std::string(digits).c_str(), nullptr);
  } else if (parsed.ec != std::errc()) {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parseInt64(std::string_view text) {
  std::string_view digits = withoutPlus(text);
  const char* end = digits.data() + digits.size();
  std::int64_t value = 0;
  std::from_chars_result parsed = std::from_chars(digits.data(), end, value, 10);
  if (parsed.ec != std::errc() || parsed.ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<float> columnAsFloat32(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_FLOAT) {
    // A double that is a float exactly (every score the cache stores itself) reads
    // back as that float through its decimal text too, so the text is skipped.
    const double value = sqlite3_column_double(statement, column);
    const float narrowed = static_cast<float>(value);
    if (std::isfinite(narrowed) && static_cast<double>(narrowed) == value) return narrowed;
  }
  std::optional<std::string> text = columnText(statement, column);
  if (!text) return std::nullopt;
  return parseFloat32(*text);
}

std::optional<std::int64_t> columnAsInt64(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_INTEGER) {
    return sqlite3_column_int64(statement, column);
  }
  std::optional<std::string> text = columnText(statement, column);
  if (!text) return std::nullopt;
  return parseInt64(*text);
}

}  // namespace photo_scorer
