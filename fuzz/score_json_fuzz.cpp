// The "/score" JSON reader on any body, padded as the connection pads it. An
// accepted body must read to its end in parts, giving as many photos as it
// counted, and every text must lie in the body or in the part's own unescaped texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "http/http_harness.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

bool within(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

bool isKept(std::string_view text, std::string_view body, const ScoreRequest& request) {
  if (text.empty() || within(text, body)) return true;
  for (const std::string& unescaped : request.unescapedTexts) {
    if (within(text, unescaped)) return true;
  }
  return false;
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  PaddedBuffer body(kScoreBodyPadding);
  if (!body.append(data, size)) return 0;
  Result<ScoreRequestReader> reader = ScoreRequestReader::open(body.view());
  if (!reader) return 0;
  // Small parts, so that a photo is also read across the end of a part.
  ScoreRequest part;
  std::uint64_t photos = 0;
  while (!reader->atEnd()) {
    if (!reader->readPart(part, 3)) std::abort();  // the body was checked whole
    for (const PhotoInput& photo : part.Photos) {
      if (!isKept(photo.JPEGB64, body.view(), part)) std::abort();
    }
    photos += part.Photos.size();
  }
  if (photos != reader->photoCount()) std::abort();
  return 0;
}

}  // namespace photo_scorer

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return photo_scorer::fuzzOneInput(data, size);
}
