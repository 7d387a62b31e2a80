#include "common/printable.h"

#include <algorithm>
#include <iterator>

namespace photo_scorer {

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "common/printable_ranges.inc"

}  // namespace

bool isPrintable(char32_t codePoint) {
  // The first range that ends at or after the code point holds it, if any does.
  const CodePointRange* range =
      std::lower_bound(std::begin(kPrintableRanges), std::end(kPrintableRanges), codePoint,
                       [](const CodePointRange& r, char32_t c) { return r.last < c; });
  return range != std::end(kPrintableRanges) && range->first <= codePoint;
}

std::string_view printableUnicodeVersion() { return kPrintableUnicodeVersion; }

}  // namespace photo_scorer
