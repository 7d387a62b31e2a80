/*
 * Streams a score reply as JSON through one buffer, held_. The constructor opens the array, each
 * add() appends an object, and finish() closes the array and sends the rest, so it must come once,
 * after the last add(). Long strings are also sent on in parts.
 */
#include "wire/float_format.h"
#include "wire/wire.h"

namespace photo_scorer {

ScoreReplyEncoder::ScoreReplyEncoder(FailureReasons reasons, Sink sink)
    : reasons_(reasons), sink_(std::move(sink)) {
  held_.reserve(kPieceBytes + 256);
  held_ += "{\"results\":[";
}

void ScoreReplyEncoder::add(const ScoreResult& result) {
  if (!first_) held_.push_back(',');
  first_ = false;
  held_ += "{\"id\":";
  appendString(result.ID);
  held_ += ",\"score\":";
  appendFloat32(held_, result.Score);
  held_ += ",\"cached\":";
  held_ += result.Cached ? "true" : "false";
  if (reasons_ == FailureReasons::kWritten && result.Error) {
    held_ += ",\"error\":";
    appendString(*result.Error);
  }
  held_.push_back('}');
  handOverWhenFull();
}

void ScoreReplyEncoder::finish() {
  held_ += "]}\n";
  sink_(held_);
  held_.clear();
}

void ScoreReplyEncoder::appendString(std::string_view text) {
  held_.push_back('"');
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t cut = jsonStringCut(text, pos + kPieceBytes);
    appendJsonStringText(held_, text.substr(pos, cut - pos), JsonEscaping::kHtmlSafe);
    pos = cut;
    handOverWhenFull();
  }
  held_.push_back('"');
}

void ScoreReplyEncoder::handOverWhenFull() {
  if (held_.size() < kPieceBytes) return;
  sink_(held_);
  held_.clear();
}

}  // namespace photo_scorer
