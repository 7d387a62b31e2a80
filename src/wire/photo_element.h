// Reading one element of a "/score" request's "photos" array: an object whose
// known fields are read over a PhotoInput, or null, which changes nothing. One
// reader belongs to one thread; it keeps its parser's memory from element to element.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "common/common.h"
#include "wire/wire.h"

namespace photo_scorer {

class PhotoElementReader {
 public:
  // `mayHaveEscapes` is false when the text holding every element has no backslash.
  explicit PhotoElementReader(bool mayHaveEscapes);
  ~PhotoElementReader();
  PhotoElementReader(PhotoElementReader&&) noexcept;
  PhotoElementReader& operator=(PhotoElementReader&&) noexcept;

  // Reads `element`, the text of one value, over `photo`: fields that are missing or
  // null keep what `photo` held. `readableAfter` bytes after the element may be
  // read (the parser reads ahead of its input); at least kScoreBodyPadding. A base64
  // text that needed unescaping is kept in `unescapedTexts`; any other text stays
  // in the element. Fails when the element is not a photo.
  Status read(std::string_view element, std::size_t readableAfter, PhotoInput& photo,
              std::deque<std::string>& unescapedTexts);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace photo_scorer
