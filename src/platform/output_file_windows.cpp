/*
 * Opens the output by a wide-character path; the "b" turns off newline translation.
 */
#include <stdio.h>

#include "platform/files.h"
#include "platform/output_file.h"

namespace photo_scorer {

std::FILE* openOutputFile(const std::string& path) {
  return _wfopen(pathFromUtf8(path).c_str(), L"wb");
}

}  // namespace photo_scorer
