/*
 * Makes one folder through mkdir, which sets errno itself on failure.
 */
#include <sys/stat.h>

#include "platform/directories.h"

namespace photo_scorer {

int makeDirectory(const std::string& path, unsigned permissions) {
  return ::mkdir(path.c_str(), static_cast<mode_t>(permissions));
}

}  // namespace photo_scorer
