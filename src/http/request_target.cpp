/*
 * Splits a request target into escaped path, decoded path and raw query, and escapes a decoded
 * path again. parseRequestTarget drops scheme and authority first, so both target forms share one
 * split at the question mark. Decoding comes after that split, so an escaped "%3F" stays part of
 * the path.
 */
#include "common/common.h"
#include "http/http.h"

namespace photo_scorer {

namespace {

// `prefix` must be lower case: setting bit 0x20 lowers ASCII letters and leaves ':' and '/'
// unchanged.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if ((text[i] | 0x20) != prefix[i]) return false;
  }
  return true;
}

bool staysInPath(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '@':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<RequestTarget> parseRequestTarget(std::string_view target) {
  std::string_view rest = target;
  if (startsWithNoCase(rest, "http://") || startsWithNoCase(rest, "https://")) {
    // Absolute form: the path starts after the authority.
    rest.remove_prefix(rest.find("//") + 2);
    std::size_t pathStart = rest.find_first_of("/?");
    // An authority with nothing after it leaves an empty escaped path; one followed directly by
    // "?b" leaves an empty path and the query "b".
    rest = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
  } else if (rest.empty() || rest[0] != '/') {
    return std::nullopt;
  }
  RequestTarget parsed;
  std::size_t question = rest.find('?');
  parsed.escapedPath = rest.substr(0, question);
  if (question != std::string_view::npos) parsed.rawQuery = rest.substr(question + 1);
  std::expected<std::string, std::string_view> decoded =
      percentDecode(parsed.escapedPath, PlusSign::kKept);
  if (!decoded) return std::nullopt;
  parsed.path = std::move(*decoded);
  return parsed;
}

std::string escapePath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
    if (staysInPath(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      appendHexDigits(out, c, 2, HexLetters::kUpper);
    }
  }
  return out;
}

}  // namespace photo_scorer
