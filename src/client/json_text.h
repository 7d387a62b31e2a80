// Writing texts as JSON strings.
#pragma once

#include <string>
#include <string_view>

namespace photo_scorer {

// Appends `text` as a quoted JSON string. Bytes that are not valid UTF-8 become
// U+FFFD, the same replacement the service makes when it reads them.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace photo_scorer
