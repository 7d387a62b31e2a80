/*
 * Makes one folder with mkdir, which leaves its reason in errno.
 */
#include <sys/stat.h>

#include "platform/one_directory.h"

namespace photo_scorer {

int makeOneDirectory(const std::string& path, unsigned permissions) {
  return ::mkdir(path.c_str(), static_cast<mode_t>(permissions));
}

}  // namespace photo_scorer
