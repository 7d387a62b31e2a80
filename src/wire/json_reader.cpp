#include <simdjson.h>

#include <optional>
#include <vector>

#include "common/common.h"
#include "wire/json_first_value.h"
#include "wire/json_string.h"
#include "wire/json_value_end.h"
#include "wire/key_folding.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace ondemand = simdjson::ondemand;

const std::size_t kScoreBodyPadding = simdjson::SIMDJSON_PADDING;

namespace {

std::unexpected<Error> parseFailure(simdjson::error_code code) {
  return fail(std::string("invalid JSON: ") + simdjson::error_message(code));
}

// A copy of `text` of the same length in which every byte that starts no
// well-formed UTF-8 sequence is replaced by "?". The parser rejects such bytes,
// while they stand for U+FFFD inside strings; "?" is just as wrong outside strings
// and harmless inside them, and every position keeps its meaning in `text`.
simdjson::padded_string replaceMalformedUtf8(std::string_view text) {
  simdjson::padded_string copy(text.data(), text.size());
  char* bytes = copy.data();
  for (std::size_t pos = asciiRunEnd(text, 0); pos < text.size(); pos = asciiRunEnd(text, pos)) {
    const std::size_t length = utf8SequenceLength(text, pos);
    if (length == 0) {
      bytes[pos++] = '?';
    } else {
      pos += length;
    }
  }
  return copy;
}

// Maps the parser's view of the first value onto a ScoreRequest. Strings are
// read from `source`, the body, at the positions the parser found in `parsed`,
// which is the body itself or its same-length copy from replaceMalformedUtf8.
class RequestReader {
 public:
  RequestReader(std::string_view source, const char* parsed, bool knownUtf8, bool mayHaveEscapes,
                ScoreRequest& request)
      : source_(source),
        parsed_(parsed),
        knownUtf8_(knownUtf8),
        mayHaveEscapes_(mayHaveEscapes),
        request_(request) {}

  Status readRoot(ondemand::document& document) {
    ondemand::object root;
    if (auto error = document.get_object().get(root)) return parseFailure(error);
    return readFields(root, [this](std::string_view key, ondemand::value value) {
      return keyMatchesField(key, "photos") ? readPhotos(value) : skipValue(value);
    });
  }

 private:
  // Reads each field of `object` in order with `readField(key, value)`, stopping
  // at the first that fails.
  template <typename ReadField>
  Status readFields(ondemand::object& object, ReadField readField) {
    for (auto fieldResult : object) {
      ondemand::field field;
      if (auto error = std::move(fieldResult).get(field)) return parseFailure(error);
      Result<std::string_view> key = keyText(field.key());
      if (!key) return std::unexpected(key.error());
      if (Status read = readField(*key, field.value()); !read) return read;
    }
    return {};
  }

  // A later "photos" array is decoded over the elements of an earlier one, and
  // the list takes the later array's length; null empties the list.
  Status readPhotos(ondemand::value value) {
    Result<ondemand::json_type> type = typeOf(value);
    if (!type) return std::unexpected(type.error());
    std::vector<PhotoInput>& photos = request_.Photos;
    if (*type == ondemand::json_type::null) {
      photos.clear();
      return consumeNull(value);
    }
    if (*type != ondemand::json_type::array) return fail("\"photos\" is not an array");
    ondemand::array array;
    if (auto error = value.get_array().get(array)) return parseFailure(error);
    std::size_t count = 0;
    for (auto elementResult : array) {
      ondemand::value element;
      if (auto error = std::move(elementResult).get(element)) return parseFailure(error);
      if (count == photos.size()) photos.emplace_back();
      Status read = readPhoto(element, photos[count]);
      if (!read) return read;
      ++count;
    }
    photos.resize(count);
    return {};
  }

  // Fields that are missing or null keep what `photo` held before.
  Status readPhoto(ondemand::value value, PhotoInput& photo) {
    Result<ondemand::json_type> type = typeOf(value);
    if (!type) return std::unexpected(type.error());
    if (*type == ondemand::json_type::null) return consumeNull(value);
    if (*type != ondemand::json_type::object) return fail("a photo is not an object");
    ondemand::object object;
    if (auto error = value.get_object().get(object)) return parseFailure(error);
    return readFields(object, [this, &photo](std::string_view key, ondemand::value field) {
      if (keyMatchesField(key, "id")) return readId(field, photo.ID);
      if (keyMatchesField(key, "jpeg_b64")) return readBase64Text(field, photo.JPEGB64);
      if (keyMatchesField(key, "file_mtime")) return readFileMtime(field, photo.FileMtime);
      return skipValue(field);
    });
  }

  Status readId(ondemand::value& value, std::string& id) {
    Result<std::optional<std::string_view>> raw = rawStringOrNull(value, "\"id\"");
    if (!raw) return std::unexpected(raw.error());
    if (!*raw) return {};
    if (textNeedsDecoding(**raw)) {
      id.clear();
      if (!decodeJsonString(**raw, id)) return fail("invalid escape in \"id\"");
    } else {
      id.assign(**raw);
    }
    return {};
  }

  // The text stays in the body unless it had to be decoded.
  Status readBase64Text(ondemand::value& value, std::string_view& text) {
    Result<std::optional<std::string_view>> raw = rawStringOrNull(value, "\"jpeg_b64\"");
    if (!raw) return std::unexpected(raw.error());
    if (!*raw) return {};
    if (!textNeedsDecoding(**raw)) {
      text = **raw;
      return {};
    }
    std::string decoded;
    if (!decodeJsonString(**raw, decoded)) return fail("invalid escape in \"jpeg_b64\"");
    text = request_.unescapedTexts.emplace_back(std::move(decoded));
    return {};
  }

  // Only an integer literal in signed 64-bit range: no fraction, no exponent.
  Status readFileMtime(ondemand::value& value, std::int64_t& fileMtime) {
    Result<ondemand::json_type> type = typeOf(value);
    if (!type) return std::unexpected(type.error());
    if (*type == ondemand::json_type::null) return consumeNull(value);
    if (*type != ondemand::json_type::number) return fail("\"file_mtime\" is not a number");
    const std::string_view literal = trimJsonSpaceAtEnd(value.raw_json_token());
    if (literal.find_first_of(".eE") != std::string_view::npos) {
      return fail("\"file_mtime\" is not an integer");
    }
    std::int64_t parsed;
    if (auto error = value.get_int64().get(parsed)) {
      return fail(std::string("\"file_mtime\" is not a 64-bit integer: ") +
                  simdjson::error_message(error));
    }
    fileMtime = parsed;
    return {};
  }

  // Checks that a value no field wants is well formed. It is left unconsumed: the
  // enclosing container's iterator skips it by its brackets alone, at any depth.
  Status skipValue(ondemand::value value) {
    const char* start = value.raw_json_token().data();
    if (jsonValueEnd(start, parsed_ + source_.size()) == nullptr) {
      return fail("invalid JSON: malformed value");
    }
    return {};
  }

  Result<ondemand::json_type> typeOf(ondemand::value& value) {
    ondemand::json_type type;
    if (auto error = value.type().get(type)) return parseFailure(error);
    return type;
  }

  Status consumeNull(ondemand::value& value) {
    bool isNull = false;
    if (auto error = value.is_null().get(isNull)) return parseFailure(error);
    if (!isNull) return parseFailure(simdjson::N_ATOM_ERROR);
    return {};
  }

  // The body's bytes between the quotation marks of a string value, or nothing
  // for null.
  Result<std::optional<std::string_view>> rawStringOrNull(ondemand::value& value,
                                                          std::string_view what) {
    Result<ondemand::json_type> type = typeOf(value);
    if (!type) return std::unexpected(type.error());
    if (*type == ondemand::json_type::null) {
      Status null = consumeNull(value);
      if (!null) return std::unexpected(null.error());
      return std::nullopt;
    }
    if (*type != ondemand::json_type::string) return fail(std::string(what) + " is not a string");
    // The token runs from the opening mark to the next structural character; only
    // white space can follow the closing mark.
    const std::string_view token = trimJsonSpaceAtEnd(value.raw_json_token());
    ondemand::raw_json_string consumed;
    if (auto error = value.get_raw_json_string().get(consumed)) return parseFailure(error);
    const std::size_t offset = static_cast<std::size_t>(token.data() - parsed_);
    return source_.substr(offset + 1, token.size() - 2);
  }

  Result<std::string_view> keyText(ondemand::raw_json_string key) {
    const char* text = key.raw();
    const char* quote = findClosingQuote(text, parsed_ + source_.size());
    const std::size_t offset = static_cast<std::size_t>(text - parsed_);
    const std::string_view raw = source_.substr(offset, static_cast<std::size_t>(quote - text));
    if (!textNeedsDecoding(raw)) return raw;
    keyBuffer_.clear();
    if (!decodeJsonString(raw, keyBuffer_)) return fail("invalid escape in a key");
    return keyBuffer_;
  }

  bool textNeedsDecoding(std::string_view raw) const {
    if (mayHaveEscapes_ && !hasNoEscape(raw)) return true;
    return !knownUtf8_ && !simdjson::validate_utf8(raw);
  }

  std::string_view source_;
  const char* parsed_;
  bool knownUtf8_;
  bool mayHaveEscapes_;
  ScoreRequest& request_;
  std::string keyBuffer_;
};

}  // namespace

Result<ScoreRequest> readScoreRequest(std::string_view body) {
  Result<FirstJsonValue> first = findFirstJsonValue(body);
  if (!first) return std::unexpected(first.error());
  ScoreRequest request;
  if (first->isNull) return request;

  const std::string_view value = body.substr(0, first->end);
  const bool mayHaveEscapes = !hasNoEscape(value);
  if (mayHaveEscapes && !escapesAreWellFormed(value)) {
    return fail("invalid JSON: malformed escape in a string");
  }
  ondemand::parser parser;
  ondemand::document document;
  // The parser reads only `value`; the rest of the body and its padding lie beyond.
  simdjson::padded_string_view view(value.data(), value.size(), body.size() + kScoreBodyPadding);
  simdjson::error_code error = parser.iterate(view).get(document);
  std::optional<simdjson::padded_string> repaired;
  if (error == simdjson::UTF8_ERROR) {
    repaired = replaceMalformedUtf8(value);
    error = parser.iterate(*repaired).get(document);
  }
  if (error) return parseFailure(error);

  const char* parsed = repaired ? repaired->data() : value.data();
  RequestReader reader(value, parsed, !repaired, mayHaveEscapes, request);
  Status read = reader.readRoot(document);
  if (!read) return std::unexpected(read.error());
  return request;
}

}  // namespace photo_scorer
