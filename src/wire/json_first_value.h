// Finding the first JSON value of a request body. Whatever follows that value is
// never read, so it may be anything at all, even bytes that are not UTF-8 or a
// string that never ends.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/common.h"

namespace photo_scorer {

struct FirstJsonValue {
  // A request body is either an object or null; anything else fails earlier.
  bool isNull = false;
  // One past the last byte of the value, whose syntax is checked later by the
  // parser: the value's brackets balance, but may not match.
  std::size_t end = 0;
};

Result<FirstJsonValue> findFirstJsonValue(std::string_view body);

}  // namespace photo_scorer
