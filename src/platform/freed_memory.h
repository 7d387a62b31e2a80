// keepFreedMemory: tells the C library's allocator to keep the memory it is given
// back, so that the next photo reuses pages already in memory instead of
// faulting in fresh ones, which costs more than decoding on these machines.
//
// By default every block of 32 MiB and more (the decoder's whole-image
// coefficient arrays of a progressive photo, a large photo's bytes) is a mapping
// of its own, unmapped when freed; each thread may get a heap of its own, made of
// pieces of 64 MiB that are given back once empty; and the heaps are trimmed as
// soon as their free top passes a limit that moves with the sizes seen. A photo
// is read on one thread and decoded on another, so the blocks freed on one were
// rarely reused on the next. Afterwards every thread shares the one heap, every
// block comes from it, and it gives memory back only when more than
// kKeptFreeMemory lies free at its top. The peak stays what the photos in hand
// at once need; only the return to a lower use after a burst is given up.
//
// Call once at start-up, before any thread is started.
#pragma once

#include <cstddef>

namespace photo_scorer {

inline constexpr std::size_t kKeptFreeMemory = 256u << 20;

void keepFreedMemory();

}  // namespace photo_scorer
