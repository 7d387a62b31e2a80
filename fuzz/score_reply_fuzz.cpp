// A "/score" reply, written and read. Writing in pieces: a text cut wherever
// jsonStringCut allows escapes, piece by piece, to exactly what it escapes to whole,
// under both escapings. Reading: any body is read or refused, and a reply written
// with the text as a photo's id and reason, and the first bytes as its score, reads
// back as the writer meant it.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "wire/wire.h"

namespace photo_scorer {

namespace {

void checkCuts(std::string_view text) {
  for (JsonEscaping escaping : {JsonEscaping::kHtmlSafe, JsonEscaping::kMinimal}) {
    std::string whole;
    appendJsonStringText(whole, text, escaping);
    // Every position of a short text; about 64 spread over a long one.
    const std::size_t step = text.size() / 64 + 1;
    for (std::size_t wanted = 0; wanted <= text.size(); wanted += step) {
      const std::size_t cut = jsonStringCut(text, wanted);
      if (cut < wanted || cut > text.size()) std::abort();
      std::string pieces;
      appendJsonStringText(pieces, text.substr(0, cut), escaping);
      appendJsonStringText(pieces, text.substr(cut), escaping);
      if (pieces != whole) std::abort();
    }
  }
}

// The one result of a reply written with `text` as its id and reason.
RemoteScore writtenAndRead(std::string_view text, float score) {
  std::string body;
  ScoreReplyEncoder encoder(FailureReasons::kWritten,
                            [&body](std::string_view bytes) { body += bytes; });
  encoder.add({.ID = text, .Score = score, .Cached = true, .FailureReason = std::string(text)});
  encoder.finish();
  Result<std::vector<RemoteScore>> read = readScoreReply(body, 1);
  if (!read || read->size() != 1) std::abort();
  return (*read)[0];
}

// The writer turns each byte that is not UTF-8 into U+FFFD, so the text read back
// is UTF-8, which a second pass must give back unchanged; the score comes back to
// the bit.
void checkRoundTrip(std::string_view text, float score) {
  const RemoteScore first = writtenAndRead(text, score);
  if (std::bit_cast<std::uint32_t>(first.score) != std::bit_cast<std::uint32_t>(score)) {
    std::abort();
  }
  if (!first.cached || first.error != first.id) std::abort();
  const RemoteScore second = writtenAndRead(first.id, score);
  if (second.id != first.id || second.error != first.id) std::abort();
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkCuts(text);
  for (std::size_t expected : {0, 1}) (void)readScoreReply(text, expected);
  float score = 5.5f;
  if (size >= sizeof score) std::memcpy(&score, data, sizeof score);
  // Every score the service writes is finite.
  if (!std::isfinite(score)) score = 5.5f;
  checkRoundTrip(text, score);
  return 0;
}

}  // namespace photo_scorer

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return photo_scorer::fuzzOneInput(data, size);
}
