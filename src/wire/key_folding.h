// Matching JSON object keys to field names without regard to case.
#pragma once

#include <string_view>

namespace photo_scorer {

// Whether `key` (UTF-8) equals `fieldName` (lower-case ASCII) under Unicode simple
// case folding.
bool keyMatchesField(std::string_view key, std::string_view fieldName);

}  // namespace photo_scorer
