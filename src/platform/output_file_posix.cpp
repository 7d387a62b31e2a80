/*
 * Opens the output with fopen, whose "w" mode on POSIX writes bytes unchanged.
 */
#include "platform/output_file.h"

namespace photo_scorer {

std::FILE* openOutputFile(const std::string& path) { return std::fopen(path.c_str(), "w"); }

}  // namespace photo_scorer
