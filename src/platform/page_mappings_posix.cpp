/*
 * Makes anonymous private mappings with mmap and grows them with mremap, turning MAP_FAILED into
 * the null that the interface promises.
 */
#include "platform/page_mappings.h"

#include <sys/mman.h>

namespace photo_scorer {

void* mapPages(std::size_t length) {
  void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapping == MAP_FAILED ? nullptr : mapping;
}

void* remapPages(void* mapping, std::size_t length, std::size_t newLength) {
  // Without MREMAP_MAYMOVE, growth would fail whenever the addresses after the mapping are taken.
  void* grown = mremap(mapping, length, newLength, MREMAP_MAYMOVE);
  return grown == MAP_FAILED ? nullptr : grown;
}

void unmapPages(void* mapping, std::size_t length) { munmap(mapping, length); }

void adviseHugePages(void* mapping, std::size_t length) { madvise(mapping, length, MADV_HUGEPAGE); }

}  // namespace photo_scorer
