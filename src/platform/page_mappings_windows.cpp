// Windows cannot move pages from one mapping to another: a mapping grows by a
// fresh one and a copy of the contents.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/page_mappings.h"

namespace photo_scorer {

void* mapPages(std::size_t length) {
  return VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void* remapPages(void* mapping, std::size_t length, std::size_t newLength) {
  void* grown = mapPages(newLength);
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, mapping, std::min(length, newLength));
  unmapPages(mapping, length);
  return grown;
}

void unmapPages(void* mapping, std::size_t) { VirtualFree(mapping, 0, MEM_RELEASE); }

// Large pages on Windows need a privilege that users lack; normal pages serve.
void adviseHugePages(void*, std::size_t) {}

}  // namespace photo_scorer
