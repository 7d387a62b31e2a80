#include "wire/json_value_end.h"

#include <string>
#include <string_view>

#include "wire/json_string.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

const char* skipSpace(const char* p, const char* end) {
  while (p < end && isJsonSpace(*p)) ++p;
  return p;
}

bool endsToken(char c) {
  switch (c) {
    case '{':
    case '}':
    case '[':
    case ']':
    case ',':
    case ':':
    case '"':
      return true;
    default:
      return isJsonSpace(c);
  }
}

// Whether `text` is a number by the JSON grammar, whatever its size: a value no
// field wants may hold one that no number type can.
bool isJsonNumber(std::string_view text) {
  std::size_t pos = 0;
  const auto skipDigits = [&] {
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    return pos > start;
  };
  if (pos < text.size() && text[pos] == '-') ++pos;
  if (pos < text.size() && text[pos] == '0') {
    ++pos;
  } else if (!skipDigits()) {
    return false;
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    if (!skipDigits()) return false;
  }
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    if (!skipDigits()) return false;
  }
  return pos == text.size();
}

// One past the string whose opening mark is at `p`, or nullptr.
const char* stringEnd(const char* p, const char* end) {
  const char* quote = findClosingQuote(p + 1, end);
  return quote == nullptr ? nullptr : quote + 1;
}

// A key, white space and the colon after it, starting at `p` (after any white
// space): where its value starts, or nullptr.
const char* afterKey(const char* p, const char* end) {
  p = skipSpace(p, end);
  if (p == end || *p != '"') return nullptr;
  p = stringEnd(p, end);
  if (p == nullptr) return nullptr;
  p = skipSpace(p, end);
  if (p == end || *p != ':') return nullptr;
  return p + 1;
}

}  // namespace

const char* jsonValueEnd(const char* at, const char* end) {
  // What closes each open container, the innermost last.
  std::string closers;
  const char* p = at;
  while (true) {
    // A value starts at `p`.
    p = skipSpace(p, end);
    if (p == end) return nullptr;
    if (*p == '[' || *p == '{') {
      const char closer = *p == '[' ? ']' : '}';
      p = skipSpace(p + 1, end);
      if (p < end && *p == closer) {
        ++p;
      } else {
        closers.push_back(closer);
        if (closer == '}' && (p = afterKey(p, end)) == nullptr) return nullptr;
        continue;
      }
    } else if (*p == '"') {
      if ((p = stringEnd(p, end)) == nullptr) return nullptr;
    } else {
      const char* tokenEnd = p;
      while (tokenEnd < end && !endsToken(*tokenEnd)) ++tokenEnd;
      const std::string_view token(p, static_cast<std::size_t>(tokenEnd - p));
      if (token != "true" && token != "false" && token != "null" && !isJsonNumber(token)) {
        return nullptr;
      }
      p = tokenEnd;
    }
    // A value ends at `p`: it closes containers, or another member follows.
    while (true) {
      if (closers.empty()) return p;
      p = skipSpace(p, end);
      if (p == end) return nullptr;
      if (*p == closers.back()) {
        closers.pop_back();
        ++p;
        continue;
      }
      if (*p != ',') return nullptr;
      ++p;
      if (closers.back() == '}' && (p = afterKey(p, end)) == nullptr) return nullptr;
      break;
    }
  }
}

}  // namespace photo_scorer
