#include "service_client/score_protocol.h"

#include <simdjson.h>

#include <charconv>
#include <vector>

#include "wire/wire.h"

namespace photo_scorer {

namespace {

// A photo's bytes are encoded in pieces of this size, a multiple of 3, so that the
// base64 of the pieces put together is that of the whole photo.
constexpr std::size_t kPieceBytes = 3 * 256 * 1024;
// What a body ends with: the end of the list and of the object.
constexpr std::string_view kBodyEnd = "]}";
// What a photo's text ends with after its base64 bytes.
constexpr std::string_view kPhotoEnd = "\"}";

std::uint64_t base64Size(std::uint64_t bytes) { return (bytes + 2) / 3 * 4; }

}  // namespace

ScoreRequestBuilder::ScoreRequestBuilder() : body_("{\"photos\":[") {}

std::string ScoreRequestBuilder::photoStart(std::string_view id, std::int64_t fileMtime) {
  std::string start = "{\"id\":";
  appendJsonString(start, id, JsonEscaping::kMinimal);
  start.append(",\"file_mtime\":");
  start.append(std::to_string(fileMtime));
  start.append(",\"jpeg_b64\":\"");
  return start;
}

void ScoreRequestBuilder::openPhoto(std::string_view id, std::int64_t fileMtime) {
  if (count_ > 0) body_.push_back(',');
  ++count_;
  body_.append(photoStart(id, fileMtime));
}

std::uint64_t ScoreRequestBuilder::sizeWith(const std::string& start,
                                            std::uint64_t encodedBytes) const {
  return body_.size() + (count_ > 0 ? 1 : 0) + start.size() + encodedBytes + kPhotoEnd.size() +
         kBodyEnd.size();
}

std::uint64_t ScoreRequestBuilder::sizeWithPhoto(std::string_view id, std::int64_t fileMtime,
                                                 std::uint64_t jpegBytes) const {
  return sizeWith(photoStart(id, fileMtime), base64Size(jpegBytes));
}

std::uint64_t ScoreRequestBuilder::sizeWithCacheProbe(std::string_view id,
                                                      std::int64_t fileMtime) const {
  return sizeWith(photoStart(id, fileMtime), 1);
}

void ScoreRequestBuilder::reserve(std::uint64_t bodyBytes) { body_.reserve(bodyBytes); }

Status ScoreRequestBuilder::addPhoto(std::string_view id, std::int64_t fileMtime,
                                     const PhotoPieceReader& read) {
  const std::size_t bodyBefore = body_.size();
  openPhoto(id, fileMtime);
  auto undo = [&](Error error) {
    body_.resize(bodyBefore);
    --count_;
    return std::unexpected(std::move(error));
  };
  std::vector<std::uint8_t> piece(kPieceBytes);
  for (bool end = false; !end;) {
    // Each piece is filled whole, but at the end: only the last may leave bytes
    // over that base64 pads.
    std::size_t filled = 0;
    while (filled < piece.size()) {
      auto got = read(std::span(piece).subspan(filled));
      if (!got) return undo(got.error());
      if (*got == 0) {
        end = true;
        break;
      }
      filled += *got;
    }
    appendBase64(body_, std::span<const std::uint8_t>(piece.data(), filled));
  }
  body_.append(kPhotoEnd);
  return {};
}

void ScoreRequestBuilder::addCacheProbe(std::string_view id, std::int64_t fileMtime) {
  openPhoto(id, fileMtime);
  body_.append("-\"}");
}

std::string ScoreRequestBuilder::finish() {
  body_.append(kBodyEnd);
  return std::move(body_);
}

namespace {

using simdjson::ondemand::value;

// The score as the float the service wrote: its text is the shortest decimal that
// reads back as that float, so it is read as a float directly, never via a double.
Result<float> readScore(value number) {
  const std::string_view token = trimJsonSpaceAtEnd(number.raw_json_token());
  float score = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), score);
  if (ec != std::errc() || end != token.data() + token.size()) {
    return fail("score is not a number: " + std::string(token));
  }
  return score;
}

}  // namespace

Result<std::vector<RemoteScore>> parseScoreReply(std::string_view body, std::size_t expectedCount) {
  simdjson::padded_string padded(body);
  simdjson::ondemand::parser parser;
  std::vector<RemoteScore> scores;
  scores.reserve(expectedCount);
  auto unreadable = [](simdjson::error_code code) {
    return fail(std::string("unreadable reply: ") + simdjson::error_message(code));
  };
  simdjson::ondemand::document doc;
  if (auto code = parser.iterate(padded).get(doc)) return unreadable(code);
  simdjson::ondemand::array results;
  if (auto code = doc["results"].get_array().get(results)) return unreadable(code);
  for (auto element : results) {
    simdjson::ondemand::object object;
    if (auto code = element.get_object().get(object)) return unreadable(code);
    RemoteScore score;
    std::string_view id;
    if (auto code = object.find_field_unordered("id").get_string().get(id)) return unreadable(code);
    score.id = id;
    value number;
    if (auto code = object.find_field_unordered("score").get(number)) return unreadable(code);
    auto parsed = readScore(number);
    if (!parsed) return fail("unreadable reply: " + parsed.error().message());
    score.score = *parsed;
    if (auto code = object.find_field_unordered("cached").get_bool().get(score.cached)) {
      return unreadable(code);
    }
    std::string_view error;
    if (auto code = object.find_field_unordered("error").get_string().get(error)) {
      if (code != simdjson::NO_SUCH_FIELD) return unreadable(code);
    } else {
      score.error = error;
    }
    scores.push_back(std::move(score));
  }
  if (scores.size() != expectedCount) {
    return fail("the reply holds " + std::to_string(scores.size()) + " results for " +
                std::to_string(expectedCount) + " photos");
  }
  return scores;
}

}  // namespace photo_scorer
