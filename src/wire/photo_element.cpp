#include "wire/photo_element.h"

#include <simdjson.h>

#include <optional>

#include "common/common.h"
#include "wire/field_names.h"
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

// Maps the parser's view of one element onto a PhotoInput. Strings are read from
// `source`, the element, at the positions the parser found in `parsed`, which is
// the element itself or its same-length copy from replaceMalformedUtf8.
class ElementFields {
 public:
  ElementFields(std::string_view source, const char* parsed, bool knownUtf8, bool mayHaveEscapes,
                std::deque<std::string>& unescapedTexts)
      : source_(source),
        parsed_(parsed),
        knownUtf8_(knownUtf8),
        mayHaveEscapes_(mayHaveEscapes),
        unescapedTexts_(unescapedTexts) {}

  Status readPhoto(ondemand::document& document, PhotoInput& photo) {
    ondemand::json_type type;
    if (auto error = document.type().get(type)) return parseFailure(error);
    if (type == ondemand::json_type::null) {
      bool isNull = false;
      if (auto error = document.is_null().get(isNull)) return parseFailure(error);
      if (!isNull) return parseFailure(simdjson::N_ATOM_ERROR);
      return {};
    }
    if (type != ondemand::json_type::object) return fail("a photo is not an object");
    ondemand::object object;
    if (auto error = document.get_object().get(object)) return parseFailure(error);
    for (auto fieldResult : object) {
      ondemand::field field;
      if (auto error = std::move(fieldResult).get(field)) return parseFailure(error);
      Result<std::string_view> key = keyText(field.key());
      if (!key) return std::unexpected(key.error());
      ondemand::value value = field.value();
      Status read = keyMatchesField(*key, kIdField)          ? readId(value, photo.ID)
                    : keyMatchesField(*key, kJpegB64Field)   ? readBase64Text(value, photo.JPEGB64)
                    : keyMatchesField(*key, kFileMtimeField) ? readFileMtime(value, photo.FileMtime)
                                                             : skipValue(value);
      if (!read) return read;
    }
    return {};
  }

 private:
  Status readId(ondemand::value& value, std::string& id) {
    Result<std::optional<std::string_view>> raw = rawStringOrNull(value, kIdField);
    if (!raw) return std::unexpected(raw.error());
    if (!*raw) return {};
    if (textNeedsDecoding(**raw)) {
      id.clear();
      if (!decodeJsonString(**raw, id)) {
        return fail("invalid escape in " + quotedFieldName(kIdField));
      }
    } else {
      id.assign(**raw);
    }
    return {};
  }

  // The text stays in the element unless it had to be decoded.
  Status readBase64Text(ondemand::value& value, std::string_view& text) {
    Result<std::optional<std::string_view>> raw = rawStringOrNull(value, kJpegB64Field);
    if (!raw) return std::unexpected(raw.error());
    if (!*raw) return {};
    if (!textNeedsDecoding(**raw)) {
      text = **raw;
      return {};
    }
    std::string decoded;
    if (!decodeJsonString(**raw, decoded)) {
      return fail("invalid escape in " + quotedFieldName(kJpegB64Field));
    }
    text = unescapedTexts_.emplace_back(std::move(decoded));
    return {};
  }

  // Only an integer literal in signed 64-bit range: no fraction, no exponent.
  Status readFileMtime(ondemand::value& value, std::int64_t& fileMtime) {
    Result<ondemand::json_type> type = typeOf(value);
    if (!type) return std::unexpected(type.error());
    if (*type == ondemand::json_type::null) return consumeNull(value);
    if (*type != ondemand::json_type::number) {
      return fail(quotedFieldName(kFileMtimeField) + " is not a number");
    }
    const std::string_view literal = trimJsonSpaceAtEnd(value.raw_json_token());
    if (literal.find_first_of(".eE") != std::string_view::npos) {
      return fail(quotedFieldName(kFileMtimeField) + " is not an integer");
    }
    std::int64_t parsed;
    if (auto error = value.get_int64().get(parsed)) {
      return fail(quotedFieldName(kFileMtimeField) +
                  " is not a 64-bit integer: " + simdjson::error_message(error));
    }
    fileMtime = parsed;
    return {};
  }

  // Checks that a value no field wants is well formed. It is left unconsumed: the
  // enclosing object's iterator skips it by its brackets alone, at any depth.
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

  // The element's bytes between the quotation marks of a string value, or nothing
  // for null.
  Result<std::optional<std::string_view>> rawStringOrNull(ondemand::value& value,
                                                          std::string_view name) {
    Result<ondemand::json_type> type = typeOf(value);
    if (!type) return std::unexpected(type.error());
    if (*type == ondemand::json_type::null) {
      Status null = consumeNull(value);
      if (!null) return std::unexpected(null.error());
      return std::nullopt;
    }
    if (*type != ondemand::json_type::string) {
      return fail(quotedFieldName(name) + " is not a string");
    }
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
  std::deque<std::string>& unescapedTexts_;
  std::string keyBuffer_;
};

}  // namespace

struct PhotoElementReader::State {
  explicit State(bool mayHaveEscapes) : mayHaveEscapes(mayHaveEscapes) {}
  bool mayHaveEscapes;
  ondemand::parser parser;
};

PhotoElementReader::PhotoElementReader(bool mayHaveEscapes)
    : state_(std::make_unique<State>(mayHaveEscapes)) {}
PhotoElementReader::~PhotoElementReader() = default;
PhotoElementReader::PhotoElementReader(PhotoElementReader&&) noexcept = default;
PhotoElementReader& PhotoElementReader::operator=(PhotoElementReader&&) noexcept = default;

Status PhotoElementReader::read(std::string_view element, std::size_t readableAfter,
                                PhotoInput& photo, std::deque<std::string>& unescapedTexts) {
  ondemand::document document;
  simdjson::padded_string_view view(element.data(), element.size(),
                                    element.size() + readableAfter);
  simdjson::error_code error = state_->parser.iterate(view).get(document);
  std::optional<simdjson::padded_string> repaired;
  if (error == simdjson::UTF8_ERROR) {
    repaired = replaceMalformedUtf8(element);
    error = state_->parser.iterate(*repaired).get(document);
  }
  if (error) return parseFailure(error);
  const char* parsed = repaired ? repaired->data() : element.data();
  ElementFields fields(element, parsed, !repaired, state_->mayHaveEscapes, unescapedTexts);
  return fields.readPhoto(document, photo);
}

}  // namespace photo_scorer
