/*
 * Applies three process-wide settings to glibc's malloc; 256u << 20 is 268435456, which fits
 * mallopt's int.
 */
#include "platform/freed_memory.h"

#include <malloc.h>

namespace photo_scorer {

void keepFreedMemory() {
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreeMemory));
}

}  // namespace photo_scorer
