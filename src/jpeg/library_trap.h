// libjpeg's header, in the order it needs, and the one error trap of every call
// into the library: the decoder's, the scaled decode's and the encoder's.
//
// libjpeg reports an error by calling error_exit, which must not return; the trap
// jumps back to the guarded stretch of calls instead, keeping the error's code and
// text. The library prints nothing: the service's log and the client's output are
// their own.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace photo_scorer {

// What the library's warnings do.
enum class LibraryWarnings {
  // Nothing: a thumbnail shows what could be decoded.
  kIgnored,
  // Those about damaged compressed data fail the guarded calls as an error does, so
  // that a damaged photo is never padded out and passed off as a good one.
  kDamagedDataFails,
};

struct LibraryTrap {
  jpeg_error_mgr manager;  // first, so that the library's pointer is ours
  std::jmp_buf jump;
  // The library's code of the error, or of the warning that failed the calls.
  int code = 0;
  char message[JMSG_LENGTH_MAX] = {};
  // A warning about damaged compressed data failed the calls.
  bool corruptData = false;
  // The library ran out of input and went on with a fake end-of-image marker.
  bool reachedEnd = false;

  // Forgets what the last guarded calls left, before the next ones.
  void clear();
};

// Sets `trap` up as the error manager of a library object about to be created, and
// returns it for the object's `err`.
jpeg_error_mgr* setUpTrap(LibraryTrap& trap, LibraryWarnings warnings);

// Runs `calls`, one stretch of library calls; false when the library failed them,
// `trap` then says how. Nothing with a destructor may live in the frames that a jump
// out of the library skips, hence a separate frame here, and none in `calls`.
template <typename Calls>
[[gnu::noinline]] bool guarded(LibraryTrap& trap, const Calls& calls) {
  if (setjmp(trap.jump) != 0) return false;
  calls();
  return true;
}

}  // namespace photo_scorer
