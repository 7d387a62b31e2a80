// Private, readable and writable mappings of whole pages of memory, which grow by
// moving their pages rather than copying them where the system can, and the advice
// that a mapping be backed by huge pages. Any thread may call these, each on
// mappings it alone uses.
#pragma once

#include <cstddef>

namespace photo_scorer {

// A fresh mapping of `length` bytes, zero-filled; null when memory is short.
void* mapPages(std::size_t length);

// `mapping` of `length` bytes grown to `newLength`, perhaps at another address, its
// contents kept; null when memory is short, with `mapping` left as it was.
void* remapPages(void* mapping, std::size_t length, std::size_t newLength);

void unmapPages(void* mapping, std::size_t length);

// Asks for huge pages behind the whole of `mapping`, where the system offers them:
// they cut the page faults of filling it. Advice on a part would split the mapping
// in two, and the system cannot remap a split mapping, so growing it would copy.
void adviseHugePages(void* mapping, std::size_t length);

}  // namespace photo_scorer
