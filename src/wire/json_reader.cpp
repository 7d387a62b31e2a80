#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "common/common.h"
#include "wire/field_names.h"
#include "wire/json_first_value.h"
#include "wire/json_string.h"
#include "wire/json_value_end.h"
#include "wire/key_folding.h"
#include "wire/photo_element.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

const char* skipSpace(const char* p, const char* end) {
  while (p < end && isJsonSpace(*p)) ++p;
  return p;
}

// Whether every string in `text`, a JSON text whose strings all end, holds no
// control character: they must be escaped there, while outside strings the
// grammar allows none but white space.
bool stringsHoldNoControlCharacters(std::string_view text) {
  const char* const end = text.data() + text.size();
  const char* p = text.data();
  while (true) {
    p = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
    if (p == nullptr) return true;
    const char* quote = findClosingQuote(p + 1, end);
    if (quote == nullptr) return true;  // no string ends here: the grammar fails later
    for (const char* c = p + 1; c < quote; ++c) {
      if (static_cast<unsigned char>(*c) < 0x20) return false;
    }
    p = quote + 1;
  }
}

// Where the value after a key starts: past white space, the colon and white space.
const char* afterColon(const char* p, const char* end) {
  p = skipSpace(p, end);
  if (p == end || *p != ':') return nullptr;
  return skipSpace(p + 1, end);
}

}  // namespace

// One "photos" array of the body that gives photos to the request.
struct PhotosArray {
  // Where its next element starts to be read.
  const char* next;
  std::uint64_t length;
  // The fewest elements that it or any later array has: it gives the photos
  // before that index, and is read past no further.
  std::uint64_t reach;
};

struct ScoreRequestReader::Impl {
  Impl(std::string_view body, bool mayHaveEscapes) : body(body), elements(mayHaveEscapes) {}

  Status readRoot(std::string_view value);
  Result<const char*> readPhotosValue(const char* p, const char* end);
  Status readElement(const char* start, const char* end, PhotoInput& photo,
                     std::deque<std::string>& unescapedTexts);

  std::string_view body;
  PhotoElementReader elements;
  std::vector<PhotosArray> arrays;
  std::size_t firstArray = 0;
  std::uint64_t photoCount = 0;
  std::uint64_t photosRead = 0;
};

ScoreRequestReader::ScoreRequestReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ScoreRequestReader::~ScoreRequestReader() = default;
ScoreRequestReader::ScoreRequestReader(ScoreRequestReader&&) noexcept = default;
ScoreRequestReader& ScoreRequestReader::operator=(ScoreRequestReader&&) noexcept = default;

std::uint64_t ScoreRequestReader::photoCount() const { return impl_->photoCount; }
bool ScoreRequestReader::atEnd() const { return impl_->photosRead == impl_->photoCount; }

Result<ScoreRequestReader> ScoreRequestReader::open(std::string_view body) {
  Result<FirstJsonValue> first = findFirstJsonValue(body);
  if (!first) return std::unexpected(first.error());
  if (first->isNull) return ScoreRequestReader(std::make_unique<Impl>(body, false));

  // Only the first value is read; whatever follows it may be anything at all.
  const std::string_view value = body.substr(0, first->end);
  const bool mayHaveEscapes = !hasNoEscape(value);
  if (mayHaveEscapes && !escapesAreWellFormed(value)) {
    return fail("invalid JSON: malformed escape in a string");
  }
  if (!stringsHoldNoControlCharacters(value)) {
    return fail("invalid JSON: a control character in a string is not escaped");
  }
  auto impl = std::make_unique<Impl>(body, mayHaveEscapes);
  if (Status read = impl->readRoot(value); !read) return std::unexpected(read.error());
  return ScoreRequestReader(std::move(impl));
}

// Reads the fields of the body's object in order. A later "photos" array is read
// over the elements of an earlier one, and the list takes the later array's
// length; null empties the list. So each array is kept, with where its elements
// start, until an empty one or null makes every earlier one count no more.
Status ScoreRequestReader::Impl::readRoot(std::string_view value) {
  const char* const end = value.data() + value.size();
  const char* p = skipSpace(value.data(), end) + 1;  // past the opening brace
  p = skipSpace(p, end);
  if (p < end && *p == '}') return {};
  std::string keyBuffer;
  while (true) {
    if (p == end || *p != '"') return fail("invalid JSON: an object key is not a string");
    const char* quote = findClosingQuote(p + 1, end);
    if (quote == nullptr) return fail("invalid JSON: unterminated key");
    std::string_view key(p + 1, static_cast<std::size_t>(quote - p - 1));
    if (!hasNoEscape(key) || !simdjson::validate_utf8(key)) {
      keyBuffer.clear();
      if (!decodeJsonString(key, keyBuffer)) return fail("invalid escape in a key");
      key = keyBuffer;
    }
    p = afterColon(quote + 1, end);
    if (p == nullptr || p == end) return fail("invalid JSON: a key has no value");
    const char* valueEnd = nullptr;
    if (keyMatchesField(key, kPhotosField)) {
      Result<const char*> photosEnd = readPhotosValue(p, end);
      if (!photosEnd) return std::unexpected(photosEnd.error());
      valueEnd = *photosEnd;
    } else if ((valueEnd = jsonValueEnd(p, end)) == nullptr) {
      return fail("invalid JSON: malformed value");
    }
    p = skipSpace(valueEnd, end);
    if (p < end && *p == '}') break;
    if (p == end || *p != ',') return fail("invalid JSON: expected a comma or a closing brace");
    p = skipSpace(p + 1, end);
  }
  // Each array reaches as far as the shortest of it and those after it.
  std::uint64_t reach = UINT64_MAX;
  for (auto array = arrays.rbegin(); array != arrays.rend(); ++array) {
    reach = std::min(reach, array->length);
    array->reach = reach;
  }
  photoCount = arrays.empty() ? 0 : arrays.back().length;
  return {};
}

// Checks the "photos" value at `p` and every element it holds, keeping nothing of
// them; returns where the value ends.
Result<const char*> ScoreRequestReader::Impl::readPhotosValue(const char* p, const char* end) {
  if (*p != '[') {
    const char* valueEnd = jsonValueEnd(p, end);
    if (valueEnd == nullptr) return fail("invalid JSON: malformed value");
    if (std::string_view(p, static_cast<std::size_t>(valueEnd - p)) != "null") {
      return fail(quotedFieldName(kPhotosField) + " is not an array");
    }
    arrays.clear();
    return valueEnd;
  }
  const char* first = skipSpace(p + 1, end);
  std::uint64_t length = 0;
  p = first;
  if (p < end && *p == ']') {
    arrays.clear();
    return p + 1;
  }
  PhotoInput scratch;
  std::deque<std::string> scratchTexts;
  while (true) {
    const char* elementEnd = jsonValueEnd(p, end);
    if (elementEnd == nullptr) return fail("invalid JSON: malformed value");
    scratch = PhotoInput();
    scratchTexts.clear();
    if (Status read = readElement(p, elementEnd, scratch, scratchTexts); !read) {
      return std::unexpected(read.error());
    }
    ++length;
    p = skipSpace(elementEnd, end);
    if (p < end && *p == ']') break;
    if (p == end || *p != ',') return fail("invalid JSON: expected a comma or a closing bracket");
    p = skipSpace(p + 1, end);
  }
  arrays.push_back({.next = first, .length = length, .reach = 0});
  return p + 1;
}

Status ScoreRequestReader::Impl::readElement(const char* start, const char* end, PhotoInput& photo,
                                       std::deque<std::string>& unescapedTexts) {
  const std::size_t readableAfter = static_cast<std::size_t>(
      body.data() + body.size() + kScoreBodyPadding - end);
  return elements.read(std::string_view(start, static_cast<std::size_t>(end - start)),
                        readableAfter, photo, unescapedTexts);
}

Status ScoreRequestReader::readPart(ScoreRequest& part, std::size_t maxPhotos) {
  Impl& in = *impl_;
  part.Photos.clear();
  part.unescapedTexts.clear();
  const char* const end = in.body.data() + in.body.size();
  while (in.photosRead < in.photoCount && part.Photos.size() < maxPhotos) {
    // The arrays that no longer reach this far are passed by for good.
    while (in.arrays[in.firstArray].reach <= in.photosRead) ++in.firstArray;
    PhotoInput& photo = part.Photos.emplace_back();
    for (std::size_t a = in.firstArray; a < in.arrays.size(); ++a) {
      PhotosArray& array = in.arrays[a];
      const char* elementEnd = jsonValueEnd(array.next, end);
      if (elementEnd == nullptr) return fail("invalid JSON: malformed value");
      if (Status read = in.readElement(array.next, elementEnd, photo, part.unescapedTexts); !read) {
        return read;
      }
      // Past the comma to the next element; the last one is never read past.
      const char* next = skipSpace(elementEnd, end);
      array.next = next < end && *next == ',' ? skipSpace(next + 1, end) : next;
    }
    ++in.photosRead;
  }
  return {};
}

}  // namespace photo_scorer
