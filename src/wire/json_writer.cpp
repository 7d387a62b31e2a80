/*
 * Streams a score reply as one JSON object through a sink. The constructor opens the results
 * array, add writes one object into it and finish closes it. Text gathers in held_ and goes out
 * once it reaches kReplyBodyPieceBytes; finish hands over whatever remains, so it has to come
 * last.
 */
#include "wire/field_names.h"
#include "wire/float_format.h"
#include "wire/wire.h"

namespace photo_scorer {

ScoreReplyEncoder::ScoreReplyEncoder(FailureReasons reasons, Sink sink)
    : reasons_(reasons), sink_(std::move(sink)) {
  held_.reserve(kReplyBodyPieceBytes + 256);
  held_ += kMemberStart<'{', kResultsField>;
  held_.push_back('[');
}

void ScoreReplyEncoder::add(const ScoreResult& result) {
  if (!first_) held_.push_back(',');
  first_ = false;
  held_ += kMemberStart<'{', kIdField>;
  appendString(result.ID);
  held_ += kMemberStart<',', kScoreField>;
  appendFloat32(held_, result.Score);
  held_ += kMemberStart<',', kCachedField>;
  held_ += result.Cached ? "true" : "false";
  if (reasons_ == FailureReasons::kWritten && result.FailureReason) {
    held_ += kMemberStart<',', kErrorField>;
    appendString(*result.FailureReason);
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
    // Escaping each part alone gives the same bytes as escaping the whole, because the cut splits
    // no well-formed character; for that it may move up to three bytes past the piece size.
    const std::size_t cut = jsonStringCut(text, pos + kReplyBodyPieceBytes);
    appendJsonStringText(held_, text.substr(pos, cut - pos), JsonEscaping::kHtmlSafe);
    pos = cut;
    handOverWhenFull();
  }
  held_.push_back('"');
}

void ScoreReplyEncoder::handOverWhenFull() {
  if (held_.size() < kReplyBodyPieceBytes) return;
  sink_(held_);
  held_.clear();
}

}  // namespace photo_scorer
